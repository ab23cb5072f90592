/*
 * Lets one process at a time claim a key, through a shared memory segment whose existence marks
 * the running instance. A system semaphore brackets the attach, create and detach calls. Both
 * names are hashed from the key, so processes given the same key meet at the same objects.
 */
#include "RunGuard.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMessageBox>

namespace {
constexpr int segmentSize = sizeof(quint64);
}

QString RunGuard::hashedKey(const QString& key, const QString& salt)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData(salt.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

RunGuard::RunGuard(const QString& key)
    : _key(key)
    , _memLockKey(hashedKey(key, QStringLiteral("_memLockKey")))
    , _sharedmemKey(hashedKey(key, QStringLiteral("_sharedmemKey")))
    , _segment(_sharedmemKey)
    , _lock(_memLockKey, 1, QSystemSemaphore::Open)
{
    // Where the system keeps segments of crashed processes, attaching and
    // dropping a second handle frees a stale one.
    _lock.acquire();
    {
        // The inner scope destroys this handle, which detaches it, before the semaphore is given
        // back.
        QSharedMemory fix(_sharedmemKey);
        fix.attach();
    }
    _lock.release();
}

RunGuard::~RunGuard()
{
    release();
}

bool RunGuard::otherInstanceRunning()
{
    if (_segment.isAttached()) {
        return false;
    }
    _lock.acquire();
    const bool isRunning = _segment.attach();
    if (isRunning) {
        _segment.detach();
    }
    _lock.release();
    return isRunning;
}

bool RunGuard::claim()
{
    // Must run before acquire(): it takes the same semaphore, whose count is 1, and would block
    // forever if that were already held here. Another process may create the segment in between;
    // create() then fails and the claim is refused.
    if (otherInstanceRunning()) {
        return false;
    }
    _lock.acquire();
    const bool created = _segment.create(segmentSize);
    _lock.release();
    if (!created) {
        release();
        return false;
    }
    return true;
}

void RunGuard::release()
{
    _lock.acquire();
    if (_segment.isAttached()) {
        _segment.detach();
    }
    _lock.release();
}

void showOtherInstanceRunningMessage(const QString& appName)
{
    QMessageBox::critical(nullptr,
                          QCoreApplication::translate("RunGuard", "Error"),
                          QCoreApplication::translate("RunGuard", "A second instance of %1 is already running. "
                                                                  "Please close the other instance and try again.").arg(appName),
                          QMessageBox::Ok);
}
