#include "TCPLink.h"
#include "UDPLink.h"
#include "VntApplication.h"
#include "VntCredentialStore.h"
#include "VntLoggingCategory.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>

#include <iterator>

VNT_LOGGING_CATEGORY(TCPLinkLog, "TCPLinkLog")

namespace {

constexpr int disconnectedNoticeMs = 3000;

const char* const passwordKeyName = "ntripPassword";

} // namespace

//-----------------------------------------------------------------------------
// TCPConfiguration

TCPConfiguration::TCPConfiguration(const QString& name)
    : LinkConfiguration(name)
    , _ntripAccount(tr("user account"))
    , _ntripIpAddr(QStringLiteral("RTCM32_GGB"))
{
    // No caster address is built in: a new configuration starts without one,
    // and the password starts empty rather than as a made-up credential.
}

TCPConfiguration::TCPConfiguration(const TCPConfiguration* source)
    : LinkConfiguration(source)
{
    _copyFrom(source);
}

void TCPConfiguration::setHost(const QString& host)
{
    const QString ipAddress = UDPConfiguration::ipv4AddressForHost(host);
    if (ipAddress.isEmpty()) {
        qWarning() << "TCP:" << "Could not resolve host:" << host;
        return;
    }
    _address = QHostAddress(ipAddress);
}

void TCPConfiguration::setNtripAccount(const QString& account)
{
    _ntripAccount = account;
    emit ntripAccountChanged();
}

void TCPConfiguration::setNtripPassword(const QString& password)
{
    _ntripPassword = password;
    emit ntripPasswordChanged();
}

void TCPConfiguration::setNtripIpAddr(const QString& mountPoint)
{
    _ntripIpAddr = mountPoint;
    emit ntripIpAddrChanged();
}

void TCPConfiguration::copyFrom(const LinkConfiguration* source)
{
    LinkConfiguration::copyFrom(source);
    const auto tcpSource = qobject_cast<const TCPConfiguration*>(source);
    if (!tcpSource) {
        qWarning() << "Internal error";
        return;
    }
    _copyFrom(tcpSource);
}

void TCPConfiguration::_copyFrom(const TCPConfiguration* source)
{
    if (!source) {
        return;
    }
    _port          = source->_port;
    _address       = source->_address;
    _ntripAccount  = source->_ntripAccount;
    _ntripPassword = source->_ntripPassword;
    _ntripIpAddr   = source->_ntripIpAddr;
}

QString TCPConfiguration::passwordKey(const QString& root)
{
    return root + QLatin1Char('/') + QLatin1String(passwordKeyName);
}

void TCPConfiguration::clearStoredPassword(const QString& root)
{
    VntCredentialStore().remove(passwordKey(root));
}

void TCPConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    settings.setValue(QStringLiteral("port"), static_cast<uint>(_port));
    settings.setValue(QStringLiteral("host"), _address.toString());
    // The NTRIP fields matter only to a link used as a correction source:
    // their placeholders are not stored (a plain MAVLink link then holds no
    // account), a value the user entered is.
    const TCPConfiguration defaults(QString{});
    if (_ntripAccount != defaults._ntripAccount) {
        settings.setValue(QStringLiteral("ntripAccount"), _ntripAccount);
    } else {
        settings.remove(QStringLiteral("ntripAccount"));
    }
    if (_ntripIpAddr != defaults._ntripIpAddr) {
        settings.setValue(QStringLiteral("ntripIpAddr"), _ntripIpAddr);
    } else {
        settings.remove(QStringLiteral("ntripIpAddr"));
    }
    // Never in clear text in the settings file.
    settings.remove(QLatin1String(passwordKeyName));
    settings.endGroup();

    VntCredentialStore store;
    if (_ntripPassword.isEmpty()) {
        store.remove(passwordKey(root));
    } else if (!store.setValue(passwordKey(root), _ntripPassword)) {
        qCWarning(TCPLinkLog) << "The NTRIP password of" << name() << "could not be stored";
    }
}

void TCPConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    _port         = static_cast<quint16>(settings.value(QStringLiteral("port"), defaultSavedPort).toUInt());
    _address      = QHostAddress(settings.value(QStringLiteral("host"), _address.toString()).toString());
    _ntripAccount = settings.value(QStringLiteral("ntripAccount"), _ntripAccount).toString();
    _ntripIpAddr  = settings.value(QStringLiteral("ntripIpAddr"), _ntripIpAddr).toString();

    VntCredentialStore store;
    const QString legacyKey = QLatin1String(passwordKeyName);
    if (settings.contains(legacyKey)) {
        // Written in clear text by an older version: move it into the store and
        // out of the settings file. Should the store fail, the value stays
        // where it is rather than being lost.
        _ntripPassword = settings.value(legacyKey).toString();
        if (store.setValue(passwordKey(root), _ntripPassword)) {
            settings.remove(legacyKey);
        } else {
            qCWarning(TCPLinkLog) << "The NTRIP password of" << name() << "could not be moved out of the settings file";
        }
    } else {
        _ntripPassword = store.value(passwordKey(root), _ntripPassword);
    }
    settings.endGroup();
}

//-----------------------------------------------------------------------------
// TCPLink

constexpr int TCPLink::retryDelaysMs[];

TCPLink::TCPLink(const SharedLinkConfigurationPtr& config, LinkManager* linkManager)
    : LinkInterface(config, false, linkManager)
    , _tcpConfig(qobject_cast<TCPConfiguration*>(config.get()))
    , _retryTimer(new QTimer(this))
    , _retryDelays(std::begin(retryDelaysMs), std::end(retryDelaysMs))
{
    _retryTimer->setSingleShot(true);
    QObject::connect(_retryTimer, &QTimer::timeout, this, &TCPLink::_retryConnect);
    if (!_tcpConfig) {
        qWarning() << "Internal error";
        return;
    }
    qCDebug(TCPLinkLog) << "_tcpConfig isHighLatency: " << _tcpConfig->isHighLatency();
}

TCPLink::~TCPLink()
{
    // Close quietly: nothing may be told about a link that is being destroyed.
    // The link may go while one of its socket's signals is being delivered,
    // so the socket itself goes later.
    _releaseSocket(false);
}

void TCPLink::setRetryDelays(const QVector<int>& delaysMs)
{
    if (!delaysMs.isEmpty()) {
        _retryDelays = delaysMs;
    }
}

bool TCPLink::reconnectsAfterPeerLoss() const
{
    // A vehicle's link: the vehicle stays and waits for its peer. The
    // forwarding link is made again by the auto-connect pass, an NTRIP caster
    // is asked again by its own client.
    return _tcpConfig && linkManager() && _tcpConfig->mavlinkStream()
        && _tcpConfig->name() != QLatin1String(LinkManager::forwardingLinkName);
}

quint16 TCPLink::localPort() const
{
    return _socket ? _socket->localPort() : 0;
}

bool TCPLink::_connect()
{
    if (_socket) {
        qCWarning(TCPLinkLog) << "connect called while already connected";
        return true;
    }
    if (!_tcpConfig) {
        return false;
    }
    return _hardwareConnect();
}

namespace {

// A socket of the link: no parent, so that neither the link's destruction
// nor anything else deletes it directly; it always goes by deleteLater.
QTcpSocket* newLinkSocket(TCPLink* link, void (TCPLink::*readSlot)(), void (TCPLink::*closedSlot)(),
                          void (TCPLink::*errorSlot)(QAbstractSocket::SocketError))
{
    auto socket = new QTcpSocket();
    QObject::connect(socket, &QIODevice::readyRead, link, readSlot);
    // The peer's close is handled once the socket's own signal has returned.
    QObject::connect(socket, &QAbstractSocket::disconnected, link, closedSlot, Qt::QueuedConnection);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, link, errorSlot);
    return socket;
}

} // namespace

bool TCPLink::_hardwareConnect()
{
    QTcpSocket* socket = newLinkSocket(this, &TCPLink::_readBytes, &TCPLink::_disconnectedFromHost, &TCPLink::_socketError);
    _socket = socket;
    _setState(StateConnecting);

    bool errorRecorded = false;
    const QMetaObject::Connection errorRecorder =
        QObject::connect(socket, &QAbstractSocket::errorOccurred, this, [&errorRecorded](QAbstractSocket::SocketError) {
            errorRecorded = true;
        });

    socket->connectToHost(_tcpConfig->address(), _tcpConfig->port(), QIODevice::ReadWrite);

    // Two waiting periods while the event loop runs. A refused connection ends
    // the wait at once: there is nothing left to wait for.
    for (int period = 0; period < 2; period++) {
        if (_socket != socket || _socket->state() == QAbstractSocket::ConnectedState) {
            QCoreApplication::processEvents();
            break;
        }
        if (errorRecorded && _socket->state() == QAbstractSocket::UnconnectedState) {
            break;
        }
        QEventLoop loop;
        QTimer::singleShot(connectWaitPeriodMs, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
        QObject::connect(socket, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QObject::disconnect(errorRecorder);

    // The peer may have closed the connection during the wait.
    if (_socket != socket) {
        _setState(StateDisconnected);
        return false;
    }

    if (_socket->state() == QAbstractSocket::ConnectedState) {
        _wireConnectedSocket();
        return true;
    }

    if (!errorRecorded) {
        qCDebug(TCPLinkLog) << "TCP: " << tr("Error on link %1. Connection failed").arg(_tcpConfig->name());
    }
    // The operator learns why nothing connects (refused, unknown host, no answer).
    const QString reason = errorRecorded ? _socket->errorString() : tr("no answer");
    _releaseSocket(false);
    const QString message = tr("Could not connect to %1 port %2: %3")
                                .arg(_tcpConfig->address().toString())
                                .arg(_tcpConfig->port())
                                .arg(reason);
    qCWarning(TCPLinkLog).noquote() << message;
    emit communicationError(tr("TCP Link Error"), message);
    if (_tcpConfig->isAutoConnect() && linkManager()) {
        // A vehicle not yet powered when the station starts: the link stays
        // registered and keeps trying in the background, as after a lost peer.
        _retrying      = true;
        _retryAttempts = 0;
        _scheduleRetry();
        return true;
    }
    _setState(StateDisconnected);
    return false;
}

void TCPLink::_wireConnectedSocket()
{
    QObject::connect(this, &LinkInterface::bytesSent, this, &TCPLink::_writeBytesNow, Qt::UniqueConnection);
    _socketIsConnected = true;
    emit connected();
}

void TCPLink::_releaseSocket(bool flush)
{
    QTcpSocket* socket = _socket;
    _socket = nullptr;
    _socketIsConnected = false;
    QObject::disconnect(this, &LinkInterface::bytesSent, this, &TCPLink::_writeBytesNow);
    if (!socket) {
        return;
    }
    QObject::disconnect(socket, nullptr, this, nullptr);
    // Deleted from the event loop below; one whose deletion never comes (the
    // link let go as the event loop ends) goes with the application object.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (socket->thread() == app->thread()) {
            socket->setParent(app);
        }
    }

    if (flush && socket->state() == QAbstractSocket::ConnectedState) {
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            // It still flushes what it holds: let it finish on its own, without
            // the link (which may go at once), and give up after closeWaitMs.
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(closeWaitMs, socket, [socket]() {
                socket->abort();
                socket->deleteLater();
            });
            return;
        }
    }
    socket->abort();
    socket->deleteLater();
}

void TCPLink::_socketError(QAbstractSocket::SocketError socketError)
{
    // A reset or a failed background attempt may leave the socket closed
    // without a disconnected signal (that comes only for a socket that was
    // connected): look at it once the socket's signal has returned.
    Q_UNUSED(socketError)
    QMetaObject::invokeMethod(this, &TCPLink::_disconnectedFromHost, Qt::QueuedConnection);
}

void TCPLink::_readBytes()
{
    if (!_socket) {
        return;
    }
    const QByteArray bytes = _socket->readAll();
    if (!bytes.isEmpty()) {
        emit bytesReceived(this, bytes);
    }
}

void TCPLink::_writeBytes(const QByteArray data)
{
    // The write itself follows bytesSent (_writeBytesNow), so the telemetry log
    // and the socket see the same bytes.
    if (_socket && _socketIsConnected) {
        emit bytesSent(this, data);
    }
}

void TCPLink::_writeBytesNow(LinkInterface* link, QByteArray data)
{
    Q_UNUSED(link)
    if (!_socket) {
        return;
    }
    // Never wait for the peer here, on the GUI thread: the socket sends what it
    // holds as the peer reads. While it holds too much, messages are dropped.
    if (_socket->bytesToWrite() + data.size() > maxPendingWriteBytes) {
        if (const qint64 dropped = _droppedWrites.hit()) {
            qCWarning(TCPLinkLog) << "TCP peer" << _socket->peerAddress().toString() << _socket->peerPort()
                                  << "is not reading: dropped" << dropped << "messages";
        }
        return;
    }
    _socket->write(data);
}

void TCPLink::disconnect()
{
    _retryTimer->stop();
    const bool wasRetrying = _retrying;
    _retrying      = false;
    _retryAttempts = 0;
    if (!_socket && !wasRetrying) {
        return;
    }
    _releaseSocket(true);
    emit disconnected();
}

void TCPLink::_disconnectedFromHost()
{
    // Queued from the socket's signals: the socket (or a later one) may have
    // gone or be connecting again meanwhile.
    if (!_socket || _socket->state() != QAbstractSocket::UnconnectedState) {
        return;
    }
    if (_retrying) {
        _retryFailed();
        return;
    }
    if (!_socketIsConnected) {
        // Still inside the first connect's wait, which sees the socket gone.
        _releaseSocket(false);
        return;
    }
    _peerLost();
}

void TCPLink::_peerLost()
{
    qCDebug(TCPLinkLog) << "TCPLink disconnected from host!!!";
    if (VntApplication* app = vntApp()) {
        app->showIndicatorMessage(disconnectedNoticeMs, tr("Tcp disconnectedFromHost"));
    }
    if (!reconnectsAfterPeerLoss()) {
        disconnect();
        return;
    }
    // Stay registered, so the vehicle keeps its state and goes the lost-link
    // way, and connect again in the background.
    qCDebug(TCPLinkLog) << "connecting again to" << _tcpConfig->address().toString() << _tcpConfig->port();
    _releaseSocket(false);
    _retrying      = true;
    _retryAttempts = 0;
    _scheduleRetry();
}

void TCPLink::_scheduleRetry()
{
    const int delayMs = _retryDelays.at(qMin(_retryAttempts, _retryDelays.count() - 1));
    _retryTimer->start(delayMs);
    _setState(StateRetrying, QDateTime::currentMSecsSinceEpoch() + delayMs);
}

void TCPLink::_retryConnect()
{
    if (!_retrying || _socket || !_tcpConfig) {
        return;
    }
    _retryAttempts++;
    // The attempt under way: its start is the time of the "next" try.
    _setState(StateRetrying, QDateTime::currentMSecsSinceEpoch());
    QTcpSocket* socket = newLinkSocket(this, &TCPLink::_readBytes, &TCPLink::_disconnectedFromHost, &TCPLink::_socketError);
    _socket = socket;
    QObject::connect(socket, &QAbstractSocket::connected, this, [this, socket]() {
        if (_socket != socket || !_retrying) {
            return;
        }
        qCDebug(TCPLinkLog) << "connected again after" << _retryAttempts << "attempts";
        _retrying      = false;
        _retryAttempts = 0;
        if (LinkManager* manager = linkManager()) {
            // A new connection: the peer's sequence numbers start afresh.
            if (MAVLinkProtocol* protocol = manager->mavlinkProtocol()) {
                protocol->resetMetadataForLink(this);
            }
        }
        _wireConnectedSocket();
    });
    // An attempt that hangs (no answer at all) is given up like a refused one.
    QTimer::singleShot(retryConnectTimeoutMs, socket, [this, socket]() {
        if (_socket == socket && _retrying) {
            _retryFailed();
        }
    });
    socket->connectToHost(_tcpConfig->address(), _tcpConfig->port(), QIODevice::ReadWrite);
}

void TCPLink::_retryFailed()
{
    _releaseSocket(false);
    _scheduleRetry();
}
