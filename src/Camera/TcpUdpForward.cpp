/*
 * Relays bytes between a local and a remote side, each UDP or TCP, on a thread of its own, and
 * reads the list of such relays from a JSON file. run() brings up the local side, then the remote
 * one, and enters the event loop. There readyRead leads to a read slot, whose signal directly
 * calls the send slot of the opposite side. A lost TCP side clears its connected flag and quits
 * the loop, and run() connects that side again while the other keeps its socket. Sockets are
 * created, used and deleted on the relay thread.
 */
#include "TcpUdpForward.h"

#include "JsonHelper.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUdpSocket>

VNT_LOGGING_CATEGORY(TcpUdpForwardLog, "TcpUdpForwardLog")

namespace {

const char* const kFwdUdp = "UDP";
const char* const kFwdTcp = "TCP";
// The forwarder file is a few lines; a larger file is refused unread.
constexpr qint64 kFwdMaxFileBytes = 1024 * 1024;
// The largest UDP payload (IPv6 without jumbograms; IPv4's is smaller).
constexpr int kFwdMaxDatagramBytes = 65535;
// Sleeps are cut into slices so that stop() is heard quickly.
constexpr int kFwdSleepSliceMsecs = 50;

bool fwdIsThisMachine(const QHostAddress& address)
{
    if (address.isNull()) {
        return false;
    }
    // Asked anew on each call, since interfaces and their addresses can change between two binds.
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    for (const QHostAddress& candidate : own) {
        if (candidate.isEqual(address, QHostAddress::TolerantConversion)) {
            return true;
        }
    }
    return false;
}

bool fwdSameAddress(const QHostAddress& a, const QHostAddress& b)
{
    // Tolerant, so an IPv4 sender reported in its IPv6-mapped form still equals the plain IPv4
    // address.
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

} // namespace

// ---------------------------------------------------------------------------
// The forwarder file

QList<TcpUdpForwardEntry> readForwardSettingFile(const QString& path, QString* error)
{
    QList<TcpUdpForwardEntry> entries;
    QFile file(path);
    // A missing file is no error: the list is empty and error stays untouched. error is written
    // only on failure and not cleared on success.
    if (!file.exists()) {
        return entries;
    }
    auto fail = [error](const QString& reason) {
        if (error) {
            *error = reason;
        }
        return QList<TcpUdpForwardEntry>();
    };
    if (!file.open(QFile::ReadOnly | QFile::Text)) {
        return fail(file.errorString() + QLatin1Char(' ') + path);
    }
    // One byte more than the limit is asked for: a file of exactly 1 MiB passes, and a longer one
    // shows itself without being read to its end.
    const QByteArray bytes = file.read(kFwdMaxFileBytes + 1);
    if (bytes.size() > kFwdMaxFileBytes) {
        return fail(QObject::tr("File too large") + QLatin1Char(' ') + path);
    }
    QJsonDocument doc;
    QString jsonError;
    if (!JsonHelper::isJsonFile(bytes, doc, jsonError)) {
        return fail(jsonError);
    }
    const QJsonObject root = doc.object();
    if (!root.contains(QStringLiteral("Forwards"))) {
        return entries;
    }
    // A value of another type converts to an empty array, and an element that is no object to an
    // empty object, which the loop skips.
    const QJsonArray forwards = root.value(QStringLiteral("Forwards")).toArray();
    for (const QJsonValue& value : forwards) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            continue;
        }
        TcpUdpForwardEntry entry;
        // Nothing is validated here: a missing key or a wrong type becomes an empty string or port
        // 0, which _usable() later refuses.
        entry.localIpAddr       = object.value(QStringLiteral("localIpAddr")).toString();
        entry.localport         = object.value(QStringLiteral("localport")).toInt(0);
        entry.localConnectType  = object.value(QStringLiteral("localConnectType")).toString();
        entry.remoteIpAddr      = object.value(QStringLiteral("remoteIpAddr")).toString();
        entry.remoteport        = object.value(QStringLiteral("remoteport")).toInt(0);
        entry.remoteConnectType = object.value(QStringLiteral("remoteConnectType")).toString();
        entries.append(entry);
    }
    return entries;
}

// ---------------------------------------------------------------------------
// Life of the relay

TcpUdpForward::TcpUdpForward(const QString& remoteType, const QString& remoteAddress, int remotePort,
                             const QString& localType, const QString& localAddress, int localPort)
    : _remoteType(remoteType)
    , _remoteAddress(remoteAddress)
    , _remotePort(remotePort)
    , _localType(localType)
    , _localAddress(localAddress)
    , _localPort(localPort)
    , _remoteHost(remoteAddress)
    , _localHost(localAddress)
{
    // The relay's slots run on its own thread; the two relay signals are
    // emitted there too, so they are plain calls.
    moveToThread(this);
    connect(this, &TcpUdpForward::forwardBytesReceived, this, &TcpUdpForward::sendToLocal, Qt::DirectConnection);
    connect(this, &TcpUdpForward::localBytesReceived, this, &TcpUdpForward::sendToForward, Qt::DirectConnection);
    // Comes last, because run() starts at once on the new thread and needs the members and both
    // connections in place.
    start(QThread::InheritPriority);
}

TcpUdpForward::~TcpUdpForward()
{
    // run() uses the members until it returns, so the destructor waits for it. It must run on
    // another thread, as a thread cannot wait for itself.
    stop();
    wait();
}

void TcpUdpForward::stop()
{
    // Set before quit(), so that run() finds the flag when exec() returns and does not begin
    // another round.
    _stopping = true;
    quit();
}

void TcpUdpForward::run()
{
    while (!_stopping) {
        qCDebug(TcpUdpForwardLog) << "TcpUdpForward run begin !!!!!!!!!";
        // Skipped when this side is still up after the other was lost. A side that _usable()
        // refuses keeps its loop retrying until stop(), and the remote side is not tried before
        // the local one is up.
        while (!_stopping && !_localConnected) {
            if (!_connectSide(Side::Local)) {
                _sleepRetry();
            }
        }
        while (!_stopping && !_remoteConnected) {
            if (!_connectSide(Side::Remote)) {
                _sleepRetry();
            }
        }
        if (_stopping) {
            break;
        }
        // Emitted on the relay thread, and again after each reconnection.
        emit connected();
        qCDebug(TcpUdpForwardLog) << "TcpUdpForward exec begin !!!!!!!!!";
        // Handles the socket events until stop() or _lose() calls quit().
        exec();
        qCDebug(TcpUdpForwardLog) << "TcpUdpForward exec exit !!!!!!!!!";
    }
    _closeAll();
}

void TcpUdpForward::_sleepRetry()
{
    // The pause is retryMsecs rounded up to whole slices: 120 ms would take three slices, 150 ms.
    for (int slept = 0; slept < retryMsecs && !_stopping; slept += kFwdSleepSliceMsecs) {
        QThread::msleep(kFwdSleepSliceMsecs);
    }
}

// The sockets live on this thread: they are closed and deleted here, also
// those already scheduled for deletion.
void TcpUdpForward::_closeAll()
{
    // The list is a snapshot, so deleting children inside the loop does not disturb it. It also
    // finds sockets whose member _lose() has already set to null.
    const QList<QAbstractSocket*> sockets = findChildren<QAbstractSocket*>(QString(), Qt::FindDirectChildrenOnly);
    for (QAbstractSocket* socket : sockets) {
        // Without this, abort() could emit disconnected() and run _lose() in the middle of the
        // cleanup.
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        delete socket;
    }
    _localTcp = _remoteTcp = nullptr;
    _localUdp = _remoteUdp = nullptr;
    _localConnected = _remoteConnected = false;
}

bool TcpUdpForward::_usable(const QString& type, int port)
{
    // The comparison is case-sensitive, so "udp" is refused.
    return (type == QLatin1String(kFwdUdp) || type == QLatin1String(kFwdTcp)) && port != 0;
}

void TcpUdpForward::_show(const QString& text)
{
    qCDebug(TcpUdpForwardLog) << "Forward message:" << text;
    VntApplication* app = vntApp();
    if (app) {
        // Called on the relay thread; the queued call shows the message on the application's
        // thread, and the lambda holds its own copy of text.
        QMetaObject::invokeMethod(app, [app, text]() { app->showIndicatorMessage(messageMsecs, text); },
                                  Qt::QueuedConnection);
    }
}

// ---------------------------------------------------------------------------
// Connecting a side

bool TcpUdpForward::_connectSide(Side side)
{
    const bool local = side == Side::Local;
    const QString& type = local ? _localType : _remoteType;
    if (!_usable(type, local ? _localPort : _remotePort)) {
        return false;
    }
    std::atomic<bool>& flag = local ? _localConnected : _remoteConnected;
    if (type == QLatin1String(kFwdUdp)) {
        // A UDP side counts as connected once it is bound; whether the peer exists is not checked.
        flag = _bindUdp(side) != nullptr;
    } else {
        flag = _connectTcp(side) != nullptr;
    }
    return flag;
}

QUdpSocket* TcpUdpForward::_bindUdp(Side side)
{
    const bool local = side == Side::Local;
    // A reference to the member pointer, so replacing or clearing the socket here is seen by the
    // read and send slots.
    QUdpSocket*& socket = local ? _localUdp : _remoteUdp;
    delete socket;   // on this thread, outside its own signals
    socket = new QUdpSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);

    const QHostAddress& peer = local ? _localHost : _remoteHost;
    // The wildcard follows the peer's address family; an address that did not parse falls to IPv4.
    const QHostAddress any = peer.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                              : QHostAddress(QHostAddress::AnyIPv4);
    bool bound = false;
    if (local) {
        // The local side listens only on the operator's address when that is
        // one of this machine's, so other hosts of the network reach nothing.
        _localIsOwn = fwdIsThisMachine(_localHost);
        // When the address belongs to another host, the socket listens on all interfaces and
        // _readUdp() filters by sender instead.
        const QHostAddress address = _localIsOwn ? _localHost : any;
        bound = socket->bind(address, static_cast<quint16>(_localPort),
                             QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    } else {
        // The remote side sends from a port of its own choosing, never shared:
        // with address reuse on, the system may hand out a port another
        // reusing socket holds, and the answers would go astray.
        bound = socket->bind(any, 0, QAbstractSocket::DontShareAddress);
    }
    if (!bound) {
        qCDebug(TcpUdpForwardLog) << "UDP bind failed" << (local ? "local" : "remote") << socket->errorString();
        // The member goes back to null, so neither the next attempt nor a slot touches the deleted
        // socket.
        delete socket;
        socket = nullptr;
        return nullptr;
    }
    // Buffer sizes are set after the bind, because they apply to the system socket, which does not
    // exist before it.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, udpSendBufferBytes);
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, udpReceiveBufferBytes);
    if (local) {
        connect(socket, &QUdpSocket::readyRead, this, &TcpUdpForward::localReadBytes, Qt::DirectConnection);
        qCDebug(TcpUdpForwardLog) << "forward local UDP bound" << socket->localAddress() << socket->localPort();
        _show(tr("forward local UDP connect success %1 %2").arg(_localAddress).arg(_localPort));
    } else {
        connect(socket, &QUdpSocket::readyRead, this, &TcpUdpForward::forwardReadBytes, Qt::DirectConnection);
        qCDebug(TcpUdpForwardLog) << "forward remote UDP bound" << socket->localAddress() << socket->localPort();
        _show(tr("forward UDP connect success %1 %2").arg(_remoteAddress).arg(_remotePort));
    }
    return socket;
}

QTcpSocket* TcpUdpForward::_connectTcp(Side side)
{
    const bool local = side == Side::Local;
    QTcpSocket*& socket = local ? _localTcp : _remoteTcp;
    if (socket) {
        // Deleting a connected socket can emit disconnected(), which must not reach _lose() from
        // here.
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
        socket = nullptr;
    }
    const QHostAddress& host = local ? _localHost : _remoteHost;
    if (host.isNull()) {
        return nullptr;   // a host name or no address: never resolved, never connected
    }
    socket = new QTcpSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    if (local) {
        connect(socket, &QTcpSocket::readyRead, this, &TcpUdpForward::localReadBytes, Qt::DirectConnection);
        connect(socket, &QTcpSocket::disconnected, this, &TcpUdpForward::tcpLocalDisconnectedFromHost,
                Qt::DirectConnection);
    } else {
        connect(socket, &QTcpSocket::readyRead, this, &TcpUdpForward::forwardReadBytes, Qt::DirectConnection);
        connect(socket, &QTcpSocket::disconnected, this, &TcpUdpForward::tcpForwardDisconnectedFromHost,
                Qt::DirectConnection);
    }
    // The local side is a TCP client too: it connects out to its address, and nothing here listens
    // for TCP.
    socket->connectToHost(host, static_cast<quint16>(local ? _localPort : _remotePort), QIODevice::ReadWrite);
    // No event loop is running at this point, so the wait blocks the thread; a stop() meanwhile
    // takes effect once it returns.
    if (!socket->waitForConnected(tcpConnectMsecs)) {
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
        socket = nullptr;
        return nullptr;
    }
    // A relay passes on what it has received at once: the sender has done
    // any coalescing already, and holding small segments back for the
    // peer's acknowledgement (Nagle) would add the peer's delayed
    // acknowledgement to the stream's pauses.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (local) {
        qCDebug(TcpUdpForwardLog) << "forward local TCP connected" << _localAddress << _localPort;
        _show(tr("forward local TCP connect success %1 %2").arg(_localAddress).arg(_localPort));
    } else {
        qCDebug(TcpUdpForwardLog) << "forward TCP connected" << _remoteAddress << _remotePort;
        _show(tr("forward TCP connect success %1 %2").arg(_remoteAddress).arg(_remotePort));
    }
    return socket;
}

// ---------------------------------------------------------------------------
// Reading

void TcpUdpForward::localReadBytes()
{
    // _connectSide() creates a socket of the side's own type, so one of the two pointers stays
    // null and one slot can serve both types.
    if (_localUdp && _usable(_localType, _localPort)) {
        _readUdp(_localUdp, Side::Local);
    }
    if (_localTcp && _usable(_localType, _localPort)) {
        const QByteArray data = _localTcp->readAll();
        // An empty array would go out as an empty datagram if the other side is UDP. A TCP chunk
        // has no boundaries of its own: whatever readAll() returned becomes one datagram there.
        if (!data.isEmpty()) {
            emit localBytesReceived(data);
        }
    }
}

void TcpUdpForward::forwardReadBytes()
{
    if (_remoteTcp && _usable(_remoteType, _remotePort)) {
        const QByteArray data = _remoteTcp->readAll();
        if (!data.isEmpty()) {
            emit forwardBytesReceived(data);
        }
    }
    if (_remoteUdp && _usable(_remoteType, _remotePort)) {
        _readUdp(_remoteUdp, Side::Remote);
    }
}

// Datagrams stay whole towards a UDP side (datagram protocols rely on their
// boundaries); towards TCP they go in blocks of just over udpBatchBytes.
void TcpUdpForward::_readUdp(QUdpSocket* socket, Side side)
{
    const bool local = side == Side::Local;
    const bool towardsUdp = (local ? _remoteType : _localType) == QLatin1String(kFwdUdp);
    const QHostAddress& expected = local ? _localHost : _remoteHost;
    // An empty address switches the sender check off, so that side accepts datagrams from any
    // host.
    const bool checkSender = !(local ? _localAddress : _remoteAddress).isEmpty();
    auto relay = [this, local](const QByteArray& data) {
        if (local) {
            emit localBytesReceived(data);
        } else {
            emit forwardBytesReceived(data);
        }
    };

    // Each datagram is read straight into a buffer that holds the largest
    // one: asking its size first costs one more system call per datagram.
    if (_datagramBuffer.size() < kFwdMaxDatagramBytes) {
        _datagramBuffer.resize(kFwdMaxDatagramBytes);
    }
    QByteArray batch;
    QHostAddress sender;
    // Drains the socket completely: readyRead() is not emitted again for later datagrams while one
    // is left unread.
    while (socket->hasPendingDatagrams()) {
        quint16 senderPort = 0;
        const qint64 read = socket->readDatagram(_datagramBuffer.data(), _datagramBuffer.size(), &sender, &senderPort);
        // Leaves the loop rather than the method, so a batch gathered so far is still relayed
        // below.
        if (read < 0) {
            break;
        }
        // A copy of just the bytes read, needed because the next pass overwrites the shared
        // buffer.
        const QByteArray datagram(_datagramBuffer.constData(), static_cast<int>(read));
        // What the local side sent to its own address comes back to it: not relayed.
        if (local && _localIsOwn && senderPort == socket->localPort() && fwdSameAddress(sender, _localHost)) {
            continue;
        }
        // Only the side's own peer is relayed.
        if (checkSender && !fwdSameAddress(sender, expected)) {
            qCDebug(TcpUdpForwardLog) << "datagram from" << sender << senderPort << "dropped";
            continue;
        }
        if (towardsUdp) {
            relay(datagram);
            continue;
        }
        batch.append(datagram);
        // Tested after appending, so a block exceeds the limit by less than its last datagram's
        // size plus one and no datagram is split between two blocks.
        if (batch.size() > udpBatchBytes) {
            relay(batch);
            batch.clear();
        }
    }
    // The remainder goes out at once instead of waiting for more datagrams, so a small message is
    // not held back.
    if (!batch.isEmpty()) {
        relay(batch);
    }
}

// ---------------------------------------------------------------------------
// Writing: errors are ignored, nothing is queued or retried.

void TcpUdpForward::sendToLocal(QByteArray data)
{
    if (!_usable(_localType, _localPort)) {
        return;
    }
    // While the side has no socket, for instance between a loss and its reconnection, neither
    // branch applies and the data is dropped.
    if (_localUdp) {
        _sendDatagram(_localUdp, _localHost, _localPort, data);
    } else if (_localTcp) {
        _writeTcp(_localTcp, data);
    }
}

void TcpUdpForward::sendToForward(QByteArray data)
{
    if (!_usable(_remoteType, _remotePort)) {
        return;
    }
    if (_remoteTcp) {
        _writeTcp(_remoteTcp, data);
    } else if (_remoteUdp) {
        _sendDatagram(_remoteUdp, _remoteHost, _remotePort, data);
    }
}

void TcpUdpForward::_sendDatagram(QUdpSocket* socket, const QHostAddress& address, int port, const QByteArray& data)
{
    // A null address, from an empty text or a host name, has no destination: such a side can
    // receive but nothing is sent to it.
    if (!address.isNull()) {
        socket->writeDatagram(data, address, static_cast<quint16>(port));
    }
}

void TcpUdpForward::_writeTcp(QTcpSocket* socket, const QByteArray& data)
{
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->write(data);
        // Pushes the data out before returning, waiting up to tcpWriteMsecs, so a slow peer holds
        // up both directions of the relay. The wait may itself notice a lost connection and run
        // _lose() within this call.
        socket->waitForBytesWritten(tcpWriteMsecs);
    }
}

// ---------------------------------------------------------------------------
// Losing a TCP side: the thread leaves its loop and connects that side again.

void TcpUdpForward::tcpForwardDisconnectedFromHost()
{
    _lose(Side::Remote);
}

void TcpUdpForward::tcpLocalDisconnectedFromHost()
{
    _lose(Side::Local);
}

void TcpUdpForward::_lose(Side side)
{
    const bool local = side == Side::Local;
    QTcpSocket*& socket = local ? _localTcp : _remoteTcp;
    // Null means the loss of this side has already been handled.
    if (!socket) {
        return;
    }
    // Both signals are cut before closing, so that disconnectFromHost() cannot call back into this
    // method or relay late bytes.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
    (local ? _localConnected : _remoteConnected) = false;
    socket->disconnectFromHost();
    // disconnectFromHost() may finish at once; waiting on a socket that is already unconnected
    // would only give a warning.
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        socket->waitForDisconnected(tcpCloseMsecs);
    }
    // Not deleted directly: this runs inside one of the socket's own signals, possibly beneath
    // _writeTcp(), which still holds the pointer.
    socket->deleteLater();
    socket = nullptr;
    emit disconnected();
    // Takes effect when control is back in the event loop, so the message below is still sent.
    // run() then finds the cleared flag and reconnects this side.
    quit();
    if (local) {
        qCDebug(TcpUdpForwardLog) << "TcpUdpForward tcpLocalDisconnectedFromHost !!!!!!!!!";
        _show(tr("TCP forward local connection lost !!!"));
    } else {
        qCDebug(TcpUdpForwardLog) << "TcpUdpForward tcpForwardDisconnectedFromHost !!!!!!!!!";
        _show(tr("TCP forward remote connection lost: %1 %2 !!!").arg(_remoteAddress).arg(_remotePort));
    }
}
