#include "TCPLink.h"
#include "UDPLink.h"
#include "VntApplication.h"
#include "VntCredentialStore.h"
#include "VntLoggingCategory.h"

#include <QEventLoop>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>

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

TCPLink::TCPLink(const SharedLinkConfigurationPtr& config, LinkManager* linkManager)
    : LinkInterface(config, false, linkManager)
    , _tcpConfig(qobject_cast<TCPConfiguration*>(config.get()))
{
    if (!_tcpConfig) {
        qWarning() << "Internal error";
        return;
    }
    qCDebug(TCPLinkLog) << "_tcpConfig isHighLatency: " << _tcpConfig->isHighLatency();
}

TCPLink::~TCPLink()
{
    // Close quietly: nothing may be told about a link that is being destroyed.
    if (_socket) {
        QObject::disconnect(_socket, nullptr, this, nullptr);
        _socket->abort();
        delete _socket;
        _socket = nullptr;
    }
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

bool TCPLink::_hardwareConnect()
{
    QTcpSocket* socket = new QTcpSocket(this);
    _socket = socket;
    QObject::connect(socket, &QIODevice::readyRead, this, &TCPLink::_readBytes);
    QObject::connect(socket, &QAbstractSocket::disconnected, this, &TCPLink::_disconnectedFromHost);

    bool errorRecorded = false;
    const QMetaObject::Connection errorRecorder =
        QObject::connect(socket, &QAbstractSocket::errorOccurred, this, [&errorRecorded](QAbstractSocket::SocketError) {
            errorRecorded = true;
        });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, this, &TCPLink::_socketError);

    socket->connectToHost(_tcpConfig->address(), _tcpConfig->port(), QIODevice::ReadWrite);

    // Two waiting periods while the event loop runs. A refused connection ends
    // the wait at once: there is nothing left to wait for.
    for (int period = 0; period < 2; period++) {
        if (!_socket || _socket->state() == QAbstractSocket::ConnectedState) {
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
    if (!_socket) {
        return false;
    }

    if (_socket->state() == QAbstractSocket::ConnectedState) {
        QObject::connect(this, &LinkInterface::bytesSent, this, &TCPLink::_writeBytesNow);
        _socketIsConnected = true;
        emit connected();
        return true;
    }

    if (!errorRecorded) {
        qCDebug(TCPLinkLog) << "TCP: " << tr("Error on link %1. Connection failed").arg(_tcpConfig->name());
    }
    // The operator learns why nothing connects (refused, unknown host, no answer).
    const QString reason = errorRecorded ? _socket->errorString() : tr("no answer");
    QObject::disconnect(_socket, nullptr, this, nullptr);
    _socket->abort();
    _socket->deleteLater();
    _socket = nullptr;
    const QString message = tr("Could not connect to %1 port %2: %3")
                                .arg(_tcpConfig->address().toString())
                                .arg(_tcpConfig->port())
                                .arg(reason);
    qCWarning(TCPLinkLog).noquote() << message;
    emit communicationError(tr("TCP Link Error"), message);
    return false;
}

void TCPLink::_socketError(QAbstractSocket::SocketError socketError)
{
    // Failures are seen by the connect wait and by the peer's close.
    Q_UNUSED(socketError)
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
    if (_socket) {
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
    if (!_socket) {
        return;
    }
    QTcpSocket* socket = _socket;
    _socket = nullptr;

    QObject::disconnect(socket, &QIODevice::readyRead, this, &TCPLink::_readBytes);
    QObject::disconnect(socket, &QAbstractSocket::disconnected, this, &TCPLink::_disconnectedFromHost);
    QObject::disconnect(socket, &QAbstractSocket::errorOccurred, this, &TCPLink::_socketError);
    QObject::disconnect(this, &LinkInterface::bytesSent, this, &TCPLink::_writeBytesNow);
    _socketIsConnected = false;

    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
    } else {
        // It still flushes what it holds: let it finish on its own, without
        // the link (which may go at once), and give up after closeWaitMs.
        socket->setParent(nullptr);
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(closeWaitMs, socket, [socket]() {
            socket->abort();
            socket->deleteLater();
        });
    }
    emit disconnected();
}

void TCPLink::_disconnectedFromHost()
{
    disconnect();
    qCDebug(TCPLinkLog) << "TCPLink disconnected from host!!!";
    if (VntApplication* app = vntApp()) {
        app->showIndicatorMessage(disconnectedNoticeMs, tr("Tcp disconnectedFromHost"));
    }
}
