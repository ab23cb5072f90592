#include "VntQuitSignalHandler.h"
#include "VntBufferedConsole.h"
#include "VntExitClosers.h"
#include "VntLoggingCategory.h"

#include <algorithm>
#include <chrono>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

VNT_LOGGING_CATEGORY(VntQuitSignalHandlerLog, "VntQuitSignalHandlerLog")

void VntQuitSignalHandler::setShutdownBounds(int cleanMsecs, int closeMsecs)
{
    _cleanMsecs = qMax(0, cleanMsecs);
    _closeMsecs = qMax(0, closeMsecs);
}

#ifdef Q_OS_UNIX

namespace {

const int quitSignals[] = { SIGTERM, SIGINT, SIGHUP };

// Written into the socket pair by the destructor: the watcher stops. Signal
// numbers are never 0.
constexpr unsigned char stopByte = 0;

// [0] is written by the signal handler and the destructor, [1] read by the watcher.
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

// Sets (or with 0 cancels) the one-shot system timer whose SIGALRM, left at
// its default action, ends the process.
void setBackstop(int msecs)
{
    itimerval timer = {};
    timer.it_value.tv_sec  = msecs / 1000;
    timer.it_value.tv_usec = (msecs % 1000) * 1000;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

// Waits up to timeoutMsecs (-1: for ever) for a byte from the socket pair:
// the byte, or -1 once the time is up.
int readByte(int timeoutMsecs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMsecs);
    for (;;) {
        unsigned char byte = 0;
        if (::read(s_socketPair[1], &byte, 1) == 1) {
            return byte;
        }
        int waitMsecs = -1;
        if (timeoutMsecs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                return -1;
            }
            waitMsecs = static_cast<int>(left);
        }
        pollfd readable = { s_socketPair[1], POLLIN, 0 };
        ::poll(&readable, 1, waitMsecs);   // an interrupted wait goes round again
    }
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

    // Blocked on the watcher: the signals are taken by the other threads, and
    // the handler never interrupts the thread that reads its bytes.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signalNumber : quitSignals) {
        sigaddset(&blocked, signalNumber);
    }
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    _watcher = std::thread(&VntQuitSignalHandler::_watch, this);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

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
    // The shutdown is done: the watcher stops. Should it be ending the process
    // already, the join waits for that end.
    const unsigned char byte = stopByte;
    ssize_t written = ::write(s_socketPair[0], &byte, 1);
    Q_UNUSED(written)
    _watcher.join();
    setBackstop(0);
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

void VntQuitSignalHandler::_watch()
{
    const int signalNumber = readByte(-1);
    if (signalNumber <= 0) {
        return;
    }
    const int cleanMsecs = _cleanMsecs;
    const int closeMsecs = _closeMsecs;
    if (cleanMsecs > 0) {
        setBackstop(cleanMsecs + closeMsecs + backstopSlackMsecs);
    }

    qCInfo(VntQuitSignalHandlerLog) << "Signal" << signalNumber << "received: shutting down";
    QMetaObject::invokeMethod(this, [this, signalNumber]() {
        // On the GUI thread: from the request on a second signal ends the
        // process at once.
        _restoreDefaultActions();
        emit quitRequested(signalNumber);
    }, Qt::QueuedConnection);

    // Bytes of further signals that came before the default actions are left
    // alone: the request is under way.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point cleanEnd = Clock::now() + std::chrono::milliseconds(cleanMsecs);
    for (;;) {
        int timeoutMsecs = -1;
        if (cleanMsecs > 0) {
            timeoutMsecs = static_cast<int>(std::max<qint64>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(cleanEnd - Clock::now()).count()));
        }
        const int byte = readByte(timeoutMsecs);
        if (byte == stopByte) {
            return;
        }
        if (byte < 0) {
            break;
        }
    }

    // The GUI thread has not finished the shutdown in time, and may never
    // return: what other threads can close is closed, then the process ends.
    qCWarning(VntQuitSignalHandlerLog) << "The shutdown did not finish within" << cleanMsecs
                                       << "ms: closing files and ending the process";
    _restoreDefaultActions();
    VntExitClosers::closeAll(Clock::now() + std::chrono::milliseconds(closeMsecs));
    VntBufferedConsole::flush();
    ::_exit(128 + signalNumber);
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

void VntQuitSignalHandler::_watch()
{
}

#endif
