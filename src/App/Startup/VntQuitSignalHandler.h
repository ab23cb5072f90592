#pragma once

#include <QObject>

#include <atomic>
#include <thread>

// Turns the termination signals (SIGTERM, SIGINT, SIGHUP) into a request to
// quit that arrives on the GUI thread, so that a stopped station shuts down
// the way a closed window does: links close, the telemetry log is kept and
// settings are written. With shutdown bounds set, the process ends even when
// its GUI thread never comes back (a script caught in a loop).
//
// Threads:
// - The signal handler only writes the signal's number into a socket pair
//   (async-signal-safe); nothing else runs in signal context.
// - A watcher thread of this object's own reads the socket pair. On the first
//   signal it posts the request to the GUI thread, which restores the
//   signals' default actions (a second Ctrl-C ends the process at once) and
//   emits quitRequested(). Further signals before that change nothing.
// - With bounds set, the GUI thread then has cleanMsecs to finish the
//   shutdown, which it shows by destroying this object. If it has not, the
//   watcher runs the exit closers (VntExitClosers: the file writers' own
//   threads finish their files; the signals take their default actions
//   again) for at most closeMsecs, writes the console
//   out and ends the process with _exit(128 + signal). A system timer
//   (SIGALRM) set as the signal arrives ends the process shortly after that
//   should the watcher itself be held up.
//
// One object at a time per process; create it on the GUI thread after the
// application object, and destroy it once the shutdown is done. On platforms
// without POSIX signals it does nothing.
class VntQuitSignalHandler : public QObject
{
    Q_OBJECT

public:
    // Slack of the system timer after cleanMsecs + closeMsecs.
    static constexpr int backstopSlackMsecs = 500;

    explicit VntQuitSignalHandler(QObject* parent = nullptr);
    // Stops the watcher, cancels the system timer and restores the default
    // actions of the signals.
    ~VntQuitSignalHandler() override;

    // False when the socket pair, the watcher or the signal actions could not
    // be set up.
    bool isInstalled() const { return _installed; }

    // See the class comment; set before a signal can arrive. cleanMsecs 0 (the
    // default) sets no bound: the process then waits for its GUI thread.
    void setShutdownBounds(int cleanMsecs, int closeMsecs);

signals:
    // The number of the signal that asked to quit. Emitted on the GUI thread.
    void quitRequested(int signalNumber);

private:
    // The watcher thread.
    void _watch();
    static void _restoreDefaultActions();

    bool             _installed = false;
    std::thread      _watcher;
    std::atomic<int> _cleanMsecs{0};
    std::atomic<int> _closeMsecs{0};
};
