#pragma once

#include <QString>

// The process-wide crash-dump writer.
//
// On Linux it catches the fatal signals SIGSEGV, SIGABRT, SIGBUS, SIGFPE and
// SIGILL, writes a short text dump (signal, time, process id and a backtrace)
// into the dump folder, then lets the signal take its default action so the
// process still dies as it would have. The handler runs in signal context: it
// only uses async-signal-safe calls and a folder path prepared in advance.
// On other platforms the object only remembers the folder.
//
// instance() creates the writer on first use (thread-safe); it is deleted at
// process exit, which puts the previous signal handlers back. setDumpPath is
// meant for the GUI thread; the signal handler may run on any thread.
class QBreakpadHandler
{
public:
    static QBreakpadHandler* instance();

    QBreakpadHandler();
    ~QBreakpadHandler();

    // Folder the next dumps go to. An empty path turns dump writing off.
    void    setDumpPath(const QString& path);
    QString dumpPath() const { return _dumpPath; }

private:
    Q_DISABLE_COPY(QBreakpadHandler)

    QString _dumpPath;
};
