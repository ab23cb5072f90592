#include "VntBufferedConsole.h"

#include <QMutex>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

QMutex& bufferMutex()
{
    static QMutex mutex;
    return mutex;
}

QByteArray& buffer()
{
    static QByteArray bytes;
    return bytes;
}

// The flush timer of startFlushing(), null before it and once its owner is
// gone; guarded by the buffer's lock.
QTimer*& flushTimer()
{
    static QTimer* timer = nullptr;
    return timer;
}

// Writes and empties the buffer; the caller holds the lock.
void writeLocked()
{
    QByteArray& bytes = buffer();
    if (bytes.isEmpty()) {
        return;
    }
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    bytes.clear();
}

void flushAtExit()
{
    VntBufferedConsole::flush();
}

} // namespace

void VntBufferedConsole::append(const QByteArray& line)
{
    QMutexLocker locker(&bufferMutex());
    QByteArray& bytes = buffer();
    const bool wasEmpty = bytes.isEmpty();
    bytes.append(line);
    bytes.append('\n');
    if (bytes.size() >= flushBytes) {
        writeLocked();
    } else if (wasEmpty && flushTimer()) {
        // The first line of a batch arms the one-shot timer on its own
        // thread (the caller may be any thread). Held under the lock, the
        // timer cannot be freed before the event is posted; a posted event
        // of a timer deleted later is dropped with it.
        QTimer* timer = flushTimer();
        QMetaObject::invokeMethod(timer, [timer]() {
            if (!timer->isActive()) {
                timer->start();
            }
        }, Qt::QueuedConnection);
    }
}

void VntBufferedConsole::flush()
{
    QMutexLocker locker(&bufferMutex());
    writeLocked();
}

int VntBufferedConsole::pending()
{
    QMutexLocker locker(&bufferMutex());
    return buffer().size();
}

void VntBufferedConsole::startFlushing(QObject* owner)
{
    static bool exitHookSet = false;
    if (!exitHookSet) {
        std::atexit(flushAtExit);
        exitHookSet = true;
    }
    // One-shot, armed by the first line after a write: an idle station with
    // nothing to log is not woken ten times a second.
    auto* timer = new QTimer(owner);
    timer->setInterval(flushIntervalMsecs);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, []() { VntBufferedConsole::flush(); });
    QObject::connect(timer, &QObject::destroyed, []() {
        QMutexLocker locker(&bufferMutex());
        flushTimer() = nullptr;
    });
    QObject::connect(owner, &QObject::destroyed, []() { VntBufferedConsole::flush(); });
    QMutexLocker locker(&bufferMutex());
    flushTimer() = timer;
    if (!buffer().isEmpty()) {
        timer->start();
    }
}

bool VntBufferedConsole::flushScheduled()
{
    QMutexLocker locker(&bufferMutex());
    return flushTimer() && flushTimer()->isActive();
}
