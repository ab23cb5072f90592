#include "RunGuard.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMessageBox>

#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#endif

namespace {
// The segment holds the owner's process id, so that a segment outliving a
// killed owner (still attached somewhere, or left behind by the system) is
// recognised as stale instead of blocking every later start.
constexpr int segmentSize = sizeof(quint64);

bool processAlive(qint64 pid)
{
    if (pid <= 0) {
        return false;
    }
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) {
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

qint64 ownerOf(QSharedMemory& segment)
{
    if (segment.size() < segmentSize) {
        return 0;
    }
    quint64 pid = 0;
    segment.lock();
    std::memcpy(&pid, segment.constData(), sizeof(pid));
    segment.unlock();
    return qint64(pid);
}

void writeOwner(QSharedMemory& segment)
{
    const quint64 pid = quint64(QCoreApplication::applicationPid());
    segment.lock();
    std::memcpy(segment.data(), &pid, sizeof(pid));
    segment.unlock();
}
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
    bool isRunning = _segment.attach();
    if (isRunning) {
        // A segment whose owner is gone is stale: it does not stop this start.
        isRunning = processAlive(ownerOf(_segment));
        _segment.detach();
    }
    _lock.release();
    return isRunning;
}

bool RunGuard::claim()
{
    if (otherInstanceRunning()) {
        return false;
    }
    _lock.acquire();
    bool created = _segment.create(segmentSize);
    if (!created && _segment.error() == QSharedMemory::AlreadyExists) {
        // A stale segment that something still holds cannot be removed:
        // take it over by writing this process as its owner.
        created = _segment.attach() && _segment.size() >= segmentSize;
    }
    if (created) {
        writeOwner(_segment);
    }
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
