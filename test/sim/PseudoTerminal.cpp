/*
 * Opens a pseudo-terminal pair and presents its master descriptor as an unbuffered QIODevice. A
 * socket notifier on the master turns arriving bytes into readyRead, and the read and write hooks
 * work directly on that descriptor. The slave descriptor is merely held open until close()
 * releases both.
 */
#include "PseudoTerminal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal(QObject* parent)
    : QIODevice(parent)
{
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open(OpenMode mode)
{
    if (isOpen()) {
        return false;
    }
    struct termios raw;
    cfmakeraw(&raw);
    char name[256] = {};
    if (::openpty(&_masterFd, &_slaveFd, name, &raw, nullptr) != 0) {
        return false;
    }
    _slaveName = QString::fromLocal8Bit(name);
    ::fcntl(_masterFd, F_SETFL, ::fcntl(_masterFd, F_GETFL) | O_NONBLOCK);

    _notifier = new QSocketNotifier(_masterFd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this]() {
        if (bytesAvailable() > 0) {
            emit readyRead();
        } else {
            // Nothing to read although readable: the other side hung up.
            _notifier->setEnabled(false);
        }
    });
    return QIODevice::open(mode | Unbuffered);
}

void PseudoTerminal::close()
{
    // The notifier goes first, so it does not watch a descriptor number that is already closed.
    if (_notifier) {
        _notifier->setEnabled(false);
        delete _notifier;
        _notifier = nullptr;
    }
    if (_masterFd >= 0) {
        ::close(_masterFd);
        _masterFd = -1;
    }
    if (_slaveFd >= 0) {
        ::close(_slaveFd);
        _slaveFd = -1;
    }
    if (isOpen()) {
        QIODevice::close();
    }
}

qint64 PseudoTerminal::bytesAvailable() const
{
    int count = 0;
    if (_masterFd < 0 || ::ioctl(_masterFd, FIONREAD, &count) != 0) {
        return QIODevice::bytesAvailable();
    }
    return count + QIODevice::bytesAvailable();
}

qint64 PseudoTerminal::readData(char* data, qint64 maxSize)
{
    const ssize_t n = ::read(_masterFd, data, static_cast<size_t>(maxSize));
    if (n < 0) {
        // The master is non-blocking, so EAGAIN just means that nothing has arrived yet; 0 reports
        // that, while -1 is kept for real errors.
        return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    }
    return n;
}

qint64 PseudoTerminal::writeData(const char* data, qint64 maxSize)
{
    qint64 written = 0;
    // Partial writes continue from where they stopped, and a full terminal buffer is retried at
    // once, so the call holds its thread until the other side reads. An error after some progress
    // reports the bytes already written.
    while (written < maxSize) {
        const ssize_t n = ::write(_masterFd, data + written, static_cast<size_t>(maxSize - written));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return written > 0 ? written : -1;
        }
        written += n;
    }
    return written;
}
