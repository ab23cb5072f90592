#pragma once

#include <QByteArray>

class QObject;

// The console (standard error) written in blocks instead of one write per
// log line: a flood of messages then costs a few writes a second rather than
// one system call each, and the window stays responsive even when the
// terminal or pipe behind standard error is slow.
//
// Lines are kept in memory and written when the buffer passes its size, on
// a timer (startFlushing), on flush() and when the process exits. Any thread
// may append; the buffer is guarded by a lock. The timer runs only while
// lines wait: with nothing to write, nothing wakes the GUI thread.
namespace VntBufferedConsole
{
    // Buffered bytes that trigger a write at once.
    constexpr int flushBytes = 64 * 1024;
    // Longest time a line waits before it is written while the timer runs.
    constexpr int flushIntervalMsecs = 100;

    // Appends one line (a newline is added).
    void append(const QByteArray& line);
    // Writes everything buffered now.
    void flush();
    // Bytes waiting to be written.
    int pending();
    // Flushes flushIntervalMsecs after the first line that found the buffer
    // empty, on the thread of owner (the GUI thread), for as long as owner
    // lives; also flushes when owner goes and at process exit.
    void startFlushing(QObject* owner);
    // Whether the timer of startFlushing() is running (lines wait for it).
    bool flushScheduled();
}
