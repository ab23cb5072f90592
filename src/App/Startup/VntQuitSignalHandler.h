#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the termination signals (SIGTERM, SIGINT, SIGHUP) into a request to
// quit that arrives on the GUI thread, so that a stopped station shuts down
// the way a closed window does: links close, the telemetry log is kept and
// settings are written.
//
// The signal handler only writes one byte into a socket pair (the one thing
// that is safe there); a socket notifier on the other end emits
// quitRequested() from the event loop. After the first request the signals
// take their default action again, so a second Ctrl-C ends a stuck shutdown
// at once; with a shutdown deadline set, a shutdown that takes longer is
// ended by the system (SIGALRM).
//
// One object at a time per process; create it on the GUI thread after the
// application object. On platforms without POSIX signals it does nothing.
class VntQuitSignalHandler : public QObject
{
    Q_OBJECT

public:
    explicit VntQuitSignalHandler(QObject* parent = nullptr);
    // Restores the default actions of the signals.
    ~VntQuitSignalHandler() override;

    // False when the socket pair or the signal actions could not be set up.
    bool isInstalled() const { return _installed; }

    // Seconds the process may take to shut down after a request before the
    // system ends it; 0 (the default) sets no deadline.
    void setShutdownDeadline(unsigned seconds) { _deadlineSecs = seconds; }

signals:
    // The number of the signal that asked to quit.
    void quitRequested(int signalNumber);

private slots:
    void _readSignal();

private:
    static void _restoreDefaultActions();

    QSocketNotifier* _notifier  = nullptr;
    bool             _installed = false;
    bool             _requested = false;
    unsigned         _deadlineSecs = 0;
};
