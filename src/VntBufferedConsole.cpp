/*
 * Gathers console lines in one buffer shared by the whole process and writes them to stderr in
 * batches. A batch goes out when the buffer reaches flushBytes, on a timer tick, when the timer's
 * owner is destroyed, or at normal exit. One mutex guards the buffer, and it is not recursive, so
 * code already holding it must call writeLocked() and not flush().
 */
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
    bytes.append(line);
    bytes.append('\n');
    if (bytes.size() >= flushBytes) {
        writeLocked();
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
    auto* timer = new QTimer(owner);
    timer->setInterval(flushIntervalMsecs);
    QObject::connect(timer, &QTimer::timeout, timer, []() { VntBufferedConsole::flush(); });
    // The timer dies with its owner, so this writes what arrived since the last tick.
    QObject::connect(owner, &QObject::destroyed, []() { VntBufferedConsole::flush(); });
    timer->start();
}
