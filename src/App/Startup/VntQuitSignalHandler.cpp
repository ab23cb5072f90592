#include "VntQuitSignalHandler.h"
#include "VntLoggingCategory.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

VNT_LOGGING_CATEGORY(VntQuitSignalHandlerLog, "VntQuitSignalHandlerLog")

#ifdef Q_OS_UNIX

namespace {

const int quitSignals[] = { SIGTERM, SIGINT, SIGHUP };

// [0] is written by the signal handler, [1] read on the GUI thread.
int s_socketPair[2] = { -1, -1 };

void onQuitSignal(int signalNumber)
{
    // Async-signal-safe only: keep errno, write one byte, nothing else. A
    // full socket already holds a pending request, so a failed write loses nothing.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    ssize_t written = ::write(s_socketPair[0], &byte, 1);
    Q_UNUSED(written)
    errno = savedErrno;
}

} // namespace

VntQuitSignalHandler::VntQuitSignalHandler(QObject* parent)
    : QObject(parent)
{
    if (s_socketPair[0] != -1) {
        qCWarning(VntQuitSignalHandlerLog) << "Termination signals are already handled";
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_socketPair) != 0) {
        qCWarning(VntQuitSignalHandlerLog) << "No socket pair for the termination signals:" << strerror(errno);
        s_socketPair[0] = s_socketPair[1] = -1;
        return;
    }
    for (const int fd : s_socketPair) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }

    _notifier = new QSocketNotifier(s_socketPair[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &VntQuitSignalHandler::_readSignal);

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : quitSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            qCWarning(VntQuitSignalHandlerLog) << "Signal" << signalNumber << "is not handled:" << strerror(errno);
        }
    }
    _installed = true;
}

VntQuitSignalHandler::~VntQuitSignalHandler()
{
    if (!_installed) {
        return;
    }
    _restoreDefaultActions();
    delete _notifier;
    _notifier = nullptr;
    for (int& fd : s_socketPair) {
        ::close(fd);
        fd = -1;
    }
}

void VntQuitSignalHandler::_restoreDefaultActions()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : quitSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

void VntQuitSignalHandler::_readSignal()
{
    unsigned char byte = 0;
    int signalNumber = 0;
    while (::read(s_socketPair[1], &byte, 1) == 1) {
        signalNumber = byte;
    }
    if (signalNumber == 0 || _requested) {
        return;
    }
    _requested = true;

    // From here on a second signal ends the process at once, and so does a
    // shutdown that does not finish in time.
    _restoreDefaultActions();
    if (_deadlineSecs > 0) {
        ::alarm(_deadlineSecs);
    }

    qCInfo(VntQuitSignalHandlerLog) << "Signal" << signalNumber << "received: shutting down";
    emit quitRequested(signalNumber);
}

#else

VntQuitSignalHandler::VntQuitSignalHandler(QObject* parent)
    : QObject(parent)
{
}

VntQuitSignalHandler::~VntQuitSignalHandler() = default;

void VntQuitSignalHandler::_restoreDefaultActions()
{
}

void VntQuitSignalHandler::_readSignal()
{
}

#endif
