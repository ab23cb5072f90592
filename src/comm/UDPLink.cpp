/*
 * Moves MAVLink traffic over one UDP socket that lives on the link's own thread, keeps the saved
 * port and target list behind it, and offers a separate line-by-line UDP input device. Connecting
 * copies the port and starts the thread, which binds the socket and runs an event loop until it is
 * told to quit. Incoming datagrams are batched for the receiver and also scanned, so that senders
 * become learned targets, ranked by whether a vehicle is heard through them. Outgoing data goes to
 * the configured and the learned targets. Two mutexes guard the two target lists, and code that
 * needs a list elsewhere works on a copy.
 */
#include "UDPLink.h"
#include "AutoConnectSettings.h"
#include "MavlinkChecksum.h"
#include "MavlinkCodec.h"
#include "VntLoggingCategory.h"

#include <QHostInfo>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QPointer>
#include <QSettings>

#include <cstdio>

VNT_LOGGING_CATEGORY(UDPLinkLog, "UDPLinkLog")

namespace {

constexpr int     sendBufferSize      = 262144;
constexpr int     receiveBufferSize   = 524288;
// A threshold, not a cap: the batch is handed on once it has grown past this, so it can exceed it
// by up to one datagram.
constexpr int     maxReceiveBatchSize = 10240;
constexpr quint16 defaultUdpPort      = 14550;
const char* const multicastGroup      = "224.0.0.1";

// The auto-connect settings group that gives new UDP configurations their
// defaults; the built-in defaults apply without it.
QPointer<AutoConnectSettings>& defaultSettings()
{
    // The QPointer turns null when the settings object is destroyed, so later configurations fall
    // back to the built-in defaults instead of using a dangling pointer.
    static QPointer<AutoConnectSettings> settings;
    return settings;
}

quint16 udpListenPortSetting()
{
    AutoConnectSettings* settings = defaultSettings();
    return settings ? static_cast<quint16>(settings->udpListenPort()->rawValue().toUInt()) : defaultUdpPort;
}

// "host:port" split at every colon: first part host, last part port.
bool splitHostPort(const QString& text, QString& host, quint16& port)
{
    if (!text.contains(QLatin1Char(':'))) {
        return false;
    }
    const QStringList parts = text.split(QLatin1Char(':'));
    host = parts.first();
    port = static_cast<quint16>(parts.last().toUInt());
    return true;
}

} // namespace

//-----------------------------------------------------------------------------
// UDPConfiguration

UDPConfiguration::UDPConfiguration(const QString& name)
    : LinkConfiguration(name)
{
    _localPort = udpListenPortSetting();
    AutoConnectSettings* settings = defaultSettings();
    const QString targetHost = settings ? settings->udpTargetHostIP()->rawValue().toString() : QString();
    // A non-empty host can come only from existing settings, so settings is not null inside this
    // branch.
    if (!targetHost.isEmpty()) {
        addHost(targetHost, static_cast<quint16>(settings->udpTargetHostPort()->rawValue().toUInt()));
    }
}

void UDPConfiguration::setDefaultSettings(AutoConnectSettings* settings)
{
    defaultSettings() = settings;
}

void UDPConfiguration::removeAllHosts()
{
    // The clearing lets go of the mutex before the list is rebuilt, because _updateHostList takes
    // it again through targetHosts.
    _clearTargetHosts();
    _updateHostList();
}

UDPConfiguration::UDPConfiguration(const UDPConfiguration* source)
    : LinkConfiguration(source)
{
    _copyFrom(source);
}

UDPConfiguration::~UDPConfiguration() = default;

// Hands out a copy made under the lock, so the link's thread can walk through the targets while
// another thread edits the list.
QList<UDPCLient> UDPConfiguration::targetHosts() const
{
    QMutexLocker locker(&_targetHostsMutex);
    return _targetHosts;
}

void UDPConfiguration::addHost(const QString& host)
{
    QString hostPart = host;
    quint16 port     = _localPort;
    splitHostPort(host, hostPart, port);
    addHost(hostPart, port);
}

void UDPConfiguration::addHost(const QString& host, quint16 port)
{
    // The name is resolved before the mutex is taken, since a lookup can take long and the link's
    // thread needs the same mutex for each datagram it sends.
    const QString ipAddress = ipv4AddressForHost(host);
    if (ipAddress.isEmpty()) {
        qWarning() << "UDP:" << "Could not resolve host:" << host << "port:" << port;
        return;
    }

    const UDPCLient target(QHostAddress(ipAddress), port);
    {
        QMutexLocker locker(&_targetHostsMutex);
        // A target already listed is left alone and no change is signalled, so no datagram goes
        // out twice because of a repeated entry.
        if (_targetHosts.contains(target)) {
            return;
        }
        _targetHosts.append(target);
    }
    _updateHostList();
}

// Removes the target that matches both address and port, so the text must contain a port. A host
// name is resolved again and matches as long as it still gives the address stored by addHost.
void UDPConfiguration::removeHost(const QString& host)
{
    QString hostPart;
    quint16 port = 0;
    if (splitHostPort(host, hostPart, port)) {
        const UDPCLient target(QHostAddress(ipv4AddressForHost(hostPart)), port);
        bool removed = false;
        {
            QMutexLocker locker(&_targetHostsMutex);
            removed = _targetHosts.removeOne(target);
        }
        if (removed) {
            _updateHostList();
            return;
        }
    }
    qWarning() << "UDP:" << "Could not remove unknown host:" << host;
    _updateHostList();
}

// Returns text that starts with four dotted numbers, and "::1", without a lookup. Other names
// yield their first IPv4 address, or an empty string when the lookup fails or finds none, which
// callers must check. TCPConfiguration::setHost uses it too.
QString UDPConfiguration::ipv4AddressForHost(const QString& host)
{
    int a = 0, b = 0, c = 0, d = 0;
    const QByteArray latin = host.toLatin1();
    if (std::sscanf(latin.constData(), "%d.%d.%d.%d", &a, &b, &c, &d) == 4) {
        return host;
    }
    if (host == QLatin1String("::1")) {
        return host;
    }

    // This lookup blocks the calling thread until the resolver answers or gives up.
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError) {
        return QString();
    }
    for (const QHostAddress& address : info.addresses()) {
        const QString text = address.toString();
        // IPv6 addresses are recognised by the colon in their text form and passed over.
        if (!text.contains(QLatin1Char(':'))) {
            return text;
        }
    }
    return QString();
}

void UDPConfiguration::copyFrom(const LinkConfiguration* source)
{
    LinkConfiguration::copyFrom(source);
    _copyFrom(source);
}

void UDPConfiguration::_copyFrom(const LinkConfiguration* source)
{
    // The cast gives null for a null source or another kind of configuration; this object then
    // keeps its port and targets.
    const auto udpSource = qobject_cast<const UDPConfiguration*>(source);
    if (!udpSource) {
        qWarning() << "Internal error";
        return;
    }

    _localPort = udpSource->localPort();
    _clearTargetHosts();
    // The copy is taken and the source's mutex released before this object's own mutex is locked
    // below, so the two locks are not held together here.
    const QList<UDPCLient> sourceTargets = udpSource->targetHosts();
    if (sourceTargets.isEmpty()) {
        // Nothing to append: the shown list must still lose the old targets.
        _updateHostList();
    }
    for (const UDPCLient& target : sourceTargets) {
        {
            QMutexLocker locker(&_targetHostsMutex);
            if (_targetHosts.contains(target)) {
                continue;
            }
            _targetHosts.append(target);
        }
        _updateHostList();
    }
}

void UDPConfiguration::_clearTargetHosts()
{
    QMutexLocker locker(&_targetHostsMutex);
    _targetHosts.clear();
}

void UDPConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    // One snapshot serves both the count and the entries, so they agree even if the list changes
    // during the save.
    const QList<UDPCLient> targets = targetHosts();

    settings.beginGroup(root);
    settings.setValue(QStringLiteral("port"), static_cast<uint>(_localPort));
    // The count bounds what loadSettings reads. After a list shrinks from three targets to one,
    // entries host1 and host2 that are still in the settings are ignored.
    settings.setValue(QStringLiteral("hostCount"), targets.count());
    for (int i = 0; i < targets.count(); i++) {
        settings.setValue(QStringLiteral("host%1").arg(i), targets[i].address.toString());
        settings.setValue(QStringLiteral("port%1").arg(i), static_cast<uint>(targets[i].port));
    }
    settings.endGroup();
}

void UDPConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    // Drops the default target the constructor may have added; otherwise it would be mixed in with
    // the saved ones.
    _clearTargetHosts();

    settings.beginGroup(root);
    _localPort = static_cast<quint16>(settings.value(QStringLiteral("port"), udpListenPortSetting()).toUInt());
    const int hostCount = settings.value(QStringLiteral("hostCount"), 0).toInt();
    for (int i = 0; i < hostCount; i++) {
        const QString hostKey = QStringLiteral("host%1").arg(i);
        const QString portKey = QStringLiteral("port%1").arg(i);
        // An entry lacking its host or its port is skipped, and the remaining ones are still
        // loaded.
        if (settings.contains(hostKey) && settings.contains(portKey)) {
            addHost(settings.value(hostKey).toString(), static_cast<quint16>(settings.value(portKey).toUInt()));
        }
    }
    settings.endGroup();

    // Needed when no saved host was added: addHost has then not refreshed the list, which would go
    // on showing the targets cleared above.
    _updateHostList();
}

void UDPConfiguration::_updateHostList()
{
    _hostList.clear();
    const QList<UDPCLient> targets = targetHosts();
    for (const UDPCLient& target : targets) {
        _hostList.append(target.address.toString() + QLatin1Char(':') + QString::number(target.port));
    }
    emit hostListChanged();
}

//-----------------------------------------------------------------------------
// UDPLink

UDPLink::UDPLink(const SharedLinkConfigurationPtr& config, LinkManager* linkManager)
    : LinkInterface(config, false, linkManager)
    , _udpConfig(qobject_cast<UDPConfiguration*>(config.get()))
    , _localAddresses(QNetworkInterface::allAddresses())
{
    if (!_udpConfig) {
        qWarning() << "Internal error";
    }
    // Makes the link belong to the thread it runs. Only then can the socket created in run be its
    // child, and readBytes is called directly there instead of being queued to the creating
    // thread.
    moveToThread(this);
}

// The thread uses the link's members, so it must have ended before they are destroyed; disconnect
// stops it and waits for that.
UDPLink::~UDPLink()
{
    disconnect();
    {
        QMutexLocker locker(&_learnedTargetsMutex);
        _learnedTargets.clear();
    }
    quit();
    wait();
}

QList<UDPCLient> UDPLink::learnedTargets() const
{
    QMutexLocker locker(&_learnedTargetsMutex);
    QList<UDPCLient> targets;
    for (const LearnedTarget& target : _learnedTargets) {
        targets.append(target.client);
    }
    return targets;
}

bool UDPLink::_connect()
{
    // An earlier run is stopped and waited for first, so that two runs do not share the socket and
    // a thread that is still running is not started again.
    if (isRunning() || _running) {
        _running = false;
        quit();
        wait();
    }
    // Copied before the thread starts, so the bind uses a port fixed at this moment even if the
    // configuration is edited meanwhile.
    _bindPort = _udpConfig ? _udpConfig->localPort() : 0;
    _running  = true;
    start(NormalPriority);
    // True means that the thread was started, not that the port is bound. The outcome follows by
    // signal: connected, or communicationError and then disconnected.
    return true;
}

void UDPLink::run()
{
    if (_hardwareConnect()) {
        exec();
    } else {
        // A port that cannot be bound is no connection: tell the manager, which
        // unregisters the link and gives its channel back.
        _running = false;
        // A failed bind leaves _connectState false, so a later disconnect does not report the same
        // end a second time.
        emit disconnected();
    }

    // The socket belongs to this thread: close and delete it here, before the
    // thread's event dispatcher goes away.
    if (_socket) {
        _socket->close();
        delete _socket;
        _socket = nullptr;
    }
    _boundPort = 0;
}

bool UDPLink::_hardwareConnect()
{
    delete _socket;
    _socket = nullptr;

    if (!_udpConfig) {
        emit communicationError(tr("UDP Link Error"), tr("Error binding UDP port: %1").arg(tr("no UDP configuration")));
        return false;
    }

    _socket = new QUdpSocket(this);
    // Keeps an application-wide proxy setting from being applied to this socket.
    _socket->setProxy(QNetworkProxy::NoProxy);

    // A fixed port is shared with the other programs listening on it. A port
    // the system picks (0) never is: with address reuse on, the system may
    // hand out a port another reusing socket holds, and the two programs
    // would then hear each other's vehicles.
    const QAbstractSocket::BindMode mode = _bindPort == 0
        ? QAbstractSocket::DontShareAddress
        : QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    const bool bound = _socket->bind(QHostAddress::AnyIPv4, _bindPort, mode);
    if (bound) {
        // Asks the socket instead of copying _bindPort: when that is 0, the system has picked the
        // port.
        _boundPort = _socket->localPort();
        _socket->joinMulticastGroup(QHostAddress(QString::fromLatin1(multicastGroup)));
        _socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, sendBufferSize);
        _socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBufferSize);
        QObject::connect(_socket, &QUdpSocket::readyRead, this, &UDPLink::readBytes);
        // Set before connected is emitted, and read back by disconnect to decide whether there is
        // a connection to report as ended.
        _connectState = true;
        emit connected();
    } else {
        _connectState = false;
        qCWarning(UDPLinkLog) << "bind failed on port" << _bindPort << _socket->errorString();
        emit communicationError(tr("UDP Link Error"), tr("Error binding UDP port: %1").arg(_socket->errorString()));
    }
    return bound;
}

void UDPLink::readBytes()
{
    if (!_socket) {
        return;
    }

    QByteArray buffer;
    while (_socket->hasPendingDatagrams()) {
        QByteArray   datagram;
        QHostAddress sender;
        quint16      senderPort = 0;

        // The size is -1 when no datagram is pending, so it is held at 0 or above before it is
        // used as a length.
        datagram.resize(static_cast<int>(qMax<qint64>(_socket->pendingDatagramSize(), 0)));
        const qint64 read = _socket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (read < 0) {
            break;
        }
        datagram.resize(static_cast<int>(read));

        // Datagrams from this machine are answered on the loopback address.
        const QHostAddress originalSender = sender;
        if (_localAddresses.contains(sender)) {
            sender = QHostAddress(QStringLiteral("127.0.0.1"));
        }
        const UDPCLient peer(sender, senderPort);

        if (_udpConfig && _udpConfig->receiveFromTargetsOnly()) {
            const QList<UDPCLient> targets = _udpConfig->targetHosts();
            // Both forms of the sender are compared. A target configured with this machine's own
            // network address would not match the loopback address put in its place above, but it
            // does match the original one.
            if (!_containsTarget(targets, peer) && !_containsTarget(targets, UDPCLient(originalSender, senderPort))) {
                qCDebug(UDPLinkLog) << "Dropping datagram from unexpected sender" << originalSender << senderPort;
                continue;
            }
        }

        buffer.append(datagram);
        // Small datagrams are collected to spare the receiver a signal for each. With datagrams of
        // 280 bytes, 36 make 10080 and stay, and the 37th makes 10360 and sends the batch off.
        if (buffer.size() > maxReceiveBatchSize) {
            emit bytesReceived(this, buffer);
            buffer.clear();
        }

        // The scan runs before the lock is taken, so a caller of learnedTargets on another thread
        // waits just for the bookkeeping. Datagrams refused above do not get this far and teach no
        // target.
        const DatagramContent content = scanDatagram(datagram);
        QMutexLocker locker(&_learnedTargetsMutex);
        _heardFrom(peer, content);
    }

    if (!buffer.isEmpty()) {
        emit bytesReceived(this, buffer);
    }
}

void UDPLink::_writeBytes(const QByteArray data)
{
    if (!_socket) {
        return;
    }
    // Emitted once per message, however many targets there are, and before the lock is taken, so a
    // directly connected receiver may call learnedTargets.
    emit bytesSent(this, data);

    const QList<UDPCLient> configuredTargets = _udpConfig ? _udpConfig->targetHosts() : QList<UDPCLient>();

    QMutexLocker locker(&_learnedTargetsMutex);
    for (const UDPCLient& target : configuredTargets) {
        // A configured target that has also been learned is served by the second loop, so it gets
        // the message once.
        if (!_isLearnedTarget(target)) {
            _writeDataGram(data, target);
        }
    }
    for (const LearnedTarget& target : qAsConst(_learnedTargets)) {
        _writeDataGram(data, target.client);
    }
}

// Elapsed time from a monotonic clock that starts on first use, so a change of the system time
// does not disturb trials or timeouts.
qint64 UDPLink::_now()
{
    if (!_clock.isValid()) {
        _clock.start();
    }
    return _clock.elapsed() + _skippedMsecs;
}

UDPLink::Rank UDPLink::_rank(const LearnedTarget& target, qint64 nowMs) const
{
    // A time of -1 means "not heard yet". Silence of exactly vehicleLiveMsecs still counts as
    // live.
    const auto live = [nowMs](qint64 lastMs) { return lastMs >= 0 && nowMs - lastMs <= vehicleLiveMsecs; };
    if (live(target.lastVehicleSpeech)) {
        return RankSpeaks;
    }
    if (!live(target.lastVehicleHeartbeat)) {
        return RankNoVehicle;
    }
    // The comparison is strict, so a trial that ends at the current time is already over.
    // _heardFrom uses this for peers that have had their trial.
    return nowMs < target.trialEnd ? RankOnTrial : RankHeartbeatOnly;
}

// Remembers a bounded number of peers whose trial is used up. The set answers lookups and the list
// keeps the order of entry, so both must change together; when full, the oldest entry makes room.
void UDPLink::_rememberTried(const UDPCLient& peer)
{
    const QString key = peer.address.toString() + QLatin1Char(':') + QString::number(peer.port);
    if (_triedPeers.contains(key)) {
        return;
    }
    if (_triedOrder.count() >= maxTriedPeers) {
        _triedPeers.remove(_triedOrder.takeFirst());
    }
    _triedPeers.insert(key);
    _triedOrder.append(key);
}

// Refreshes a known peer, or adds a new one and, when the list is full, decides who gives way. The
// caller must hold _learnedTargetsMutex.
void UDPLink::_heardFrom(const UDPCLient& peer, const DatagramContent& content)
{
    // A running number orders the peers by when they were last heard, even when several datagrams
    // arrive within the same millisecond.
    const quint64 now = ++_datagramCount;
    const qint64  nowMs = _now();

    // Heartbeats are noted before the other messages are judged, so one datagram holding a
    // heartbeat and another message from system 1 counts as speech at once. The ids are shared by
    // all peers: a heartbeat through one peer lets the same system speak through another.
    for (uint8_t systemId : content.vehicleHeartbeats) {
        _vehicleSystemIds.insert(systemId);
    }
    bool vehicleSpeaks = false;
    for (uint8_t systemId : content.otherMessages) {
        if (_vehicleSystemIds.contains(systemId)) {
            vehicleSpeaks = true;
            break;
        }
    }
    const bool vehicleHeartbeat = !content.vehicleHeartbeats.isEmpty();

    int  victim = -1;   // lowest rank, longest silent within it
    Rank victimRank = RankNoVehicle;
    for (int i = 0; i < _learnedTargets.count(); i++) {
        LearnedTarget& target = _learnedTargets[i];
        if (target.client == peer) {
            target.lastHeard = now;
            if (vehicleHeartbeat) {
                // Later heartbeats find trialEnd already set and do not extend the trial.
                if (target.trialEnd < 0) {
                    // A vehicle shows up on a peer learned without one: its trial starts now.
                    target.trialEnd = nowMs + trialMsecs;
                }
                target.lastVehicleHeartbeat = nowMs;
            }
            if (vehicleSpeaks) {
                target.lastVehicleSpeech = nowMs;
            }
            return;
        }
        const Rank targetRank = _rank(target, nowMs);
        // The first peer looked at becomes the candidate whatever its rank, so a full list yields
        // a valid index for takeAt below.
        if (victim < 0 || targetRank < victimRank
                || (targetRank == victimRank && target.lastHeard < _learnedTargets[victim].lastHeard)) {
            victim = i;
            victimRank = targetRank;
        }
    }

    const QString key = peer.address.toString() + QLatin1Char(':') + QString::number(peer.port);
    const bool tried = _triedPeers.contains(key);
    LearnedTarget learned{peer, now, vehicleHeartbeat ? nowMs : -1, vehicleSpeaks ? nowMs : -1, -1};
    if (vehicleHeartbeat) {
        // A peer that had its trial gets one that is already over: at nowMs 20000 trialEnd is
        // 20000, and 20000 < 20000 is false, so it ranks as RankHeartbeatOnly. A fresh peer gets
        // the full trialMsecs.
        learned.trialEnd = tried ? nowMs : nowMs + trialMsecs;
    }
    const Rank newRank = _rank(learned, nowMs);

    if (_learnedTargets.count() >= maxLearnedTargets) {
        // A newcomer gives way to a list whose weakest member outranks it. On equal rank it
        // replaces the longest silent peer, except among peers on trial, where newcomers would
        // otherwise push each other out before a trial could finish.
        if (victimRank > newRank || (victimRank == newRank && newRank == RankOnTrial)) {
            if (const qint64 count = _refusedTargets.hit()) {
                qCWarning(UDPLinkLog) << "More than" << maxLearnedTargets << "UDP peers: refused" << count
                                      << "new peers while the others answer or are on trial, last"
                                      << peer.address << peer.port;
            }
            return;
        }
        const LearnedTarget forgotten = _learnedTargets.takeAt(victim);
        // Just a peer whose trial ran out without vehicle speech is remembered. One dropped at
        // another rank may still get a full trial when it returns.
        if (victimRank == RankHeartbeatOnly) {
            _rememberTried(forgotten.client);
        }
        if (const qint64 count = _forgottenTargets.hit()) {
            qCWarning(UDPLinkLog) << "More than" << maxLearnedTargets << "UDP peers: forgot" << count
                                  << "peers heard from longest ago, last" << forgotten.client.address << forgotten.client.port;
        }
    }
    qCDebug(UDPLinkLog) << "Adding target" << peer.address << peer.port << (tried ? "(had its trial)" : "");
    _learnedTargets.append(learned);
}

// Walks through the datagram frame by frame and sorts the system ids by message kind. After a
// failed check it moves on by one byte, because a start value may be ordinary data and a real
// frame may begin inside the supposed one. The lists may hold the same id several times.
UDPLink::DatagramContent UDPLink::scanDatagram(const QByteArray& datagram)
{
    constexpr uint8_t magicV1 = 0xFE;
    constexpr uint8_t magicV2 = 0xFD;
    constexpr uint8_t signedFlag      = 0x01;  // MAVLink 2: a signature follows the checksum
    constexpr int     signatureLength = 13;
    constexpr uint32_t heartbeatId    = 0;
    constexpr uint8_t typeOffset      = 4;     // MAV_TYPE in the HEARTBEAT payload
    constexpr uint8_t mavTypeGcs      = 6;     // MAV_TYPE_GCS

    DatagramContent content;
    const auto* bytes = reinterpret_cast<const uint8_t*>(datagram.constData());
    const int size = datagram.size();
    int i = 0;
    while (i < size) {
        const bool v2 = bytes[i] == magicV2;
        if (!v2 && bytes[i] != magicV1) {
            ++i;
            continue;
        }
        const int headerLength = v2 ? 10 : 6;
        if (i + headerLength > size) {
            break;
        }
        const uint8_t  length   = bytes[i + 1];
        const uint8_t  systemId = v2 ? bytes[i + 5] : bytes[i + 3];
        // MAVLink 2 spreads the message id over three bytes, lowest first: 0x4D, 0x01, 0x00 give
        // 77 + 256 = 333.
        const uint32_t msgid    = v2 ? (bytes[i + 7] | (bytes[i + 8] << 8) | (bytes[i + 9] << 16)) : bytes[i + 5];
        const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(msgid);
        // Only messages whose checksum can be checked count. MAVLink 2 cuts
        // trailing zero bytes of the payload; MAVLink 1 never does.
        if (!entry || length > entry->max_msg_len || (!v2 && length != entry->min_msg_len)
                || i + headerLength + length + 2 > size) {
            ++i;
            continue;
        }
        // The checksum leaves out the start byte and covers the rest of the header and the
        // payload: 9 + 9 = 18 bytes for a MAVLink 2 frame with 9 payload bytes. The crc_extra
        // added next ties it to the message's field layout, so a sender with a different
        // definition fails the check.
        uint16_t crc = crc_calculate(bytes + i + 1, static_cast<size_t>(headerLength - 1 + length));
        crc_accumulate(entry->crc_extra, &crc);
        const int crcAt = i + headerLength + length;
        if ((bytes[crcAt] | (bytes[crcAt + 1] << 8)) != crc) {
            ++i;
            continue;
        }
        if (msgid == heartbeatId) {
            // A MAVLink 2 payload cut to four bytes or fewer had a zero in the type field, so a
            // missing type is read as 0.
            const uint8_t type = length > typeOffset ? bytes[i + headerLength + typeOffset] : 0;
            if (type != mavTypeGcs) {
                content.vehicleHeartbeats.append(systemId);
            }
        } else {
            content.otherMessages.append(systemId);
        }
        // For a MAVLink 2 frame at 0 with 9 payload bytes, crcAt is 19 and the next frame starts
        // at 21, or at 34 when a signature follows.
        i = crcAt + 2 + ((v2 && (bytes[i + 2] & signedFlag)) ? signatureLength : 0);
    }
    return content;
}

bool UDPLink::carriesVehicleHeartbeat(const QByteArray& datagram)
{
    return !scanDatagram(datagram).vehicleHeartbeats.isEmpty();
}

// The caller must hold _learnedTargetsMutex, as _writeBytes does.
bool UDPLink::_isLearnedTarget(const UDPCLient& target) const
{
    for (const LearnedTarget& learned : _learnedTargets) {
        if (learned.client == target) {
            return true;
        }
    }
    return false;
}

void UDPLink::_writeDataGram(const QByteArray& data, const UDPCLient& target)
{
    // The caller has checked that the socket exists. A failed send is logged and the remaining
    // targets are still served.
    if (_socket->writeDatagram(data, target.address, target.port) < 0) {
        qWarning() << "Error writing to" << target.address << target.port;
    }
}

bool UDPLink::_containsTarget(const QList<UDPCLient>& list, const UDPCLient& target)
{
    return list.contains(target);
}

// Must be called from a thread other than the link's own, because a thread cannot wait for its own
// end.
void UDPLink::disconnect()
{
    _running = false;
    quit();
    wait();

    // Read the state only once the thread has ended: a bind still under way
    // when disconnect was called may have succeeded in the meantime, and that
    // connection must be reported as ended too.
    if (_connectState.exchange(false)) {
        emit disconnected();
    }
}

//-----------------------------------------------------------------------------
// UdpIODevice

UdpIODevice::UdpIODevice(QObject* parent)
    : QUdpSocket(parent)
{
}

// Looks at the lines collected by _append, not at the socket's queue, whose datagrams
// _readAvailableData has already taken out.
bool UdpIODevice::canReadLine() const
{
    return _buffer.indexOf('\n') >= 0;
}

bool UdpIODevice::senderAccepted(const QHostAddress& sender, const QHostAddress& allowed)
{
    // An IPv4 peer may show up as an IPv4-mapped IPv6 address on a dual-stack socket.
    auto plain = [](const QHostAddress& address) {
        bool isIPv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIPv4);
        return isIPv4 ? QHostAddress(ipv4) : address;
    };
    if (allowed.isNull()) {
        return plain(sender).isLoopback();
    }
    return plain(sender) == plain(allowed);
}

void UdpIODevice::_readAvailableData()
{
    QByteArray datagram;
    while (hasPendingDatagrams()) {
        datagram.resize(static_cast<int>(qMax<qint64>(pendingDatagramSize(), 0)));
        QHostAddress sender;
        const qint64 read = readDatagram(datagram.data(), datagram.size(), &sender);
        if (read < 0) {
            break;
        }
        // The datagram has already been read, so a refused one is off the queue and the loop goes
        // on to the next.
        if (!senderAccepted(sender, _allowedSender)) {
            if (const qint64 count = _refusedDatagrams.hit()) {
                qCWarning(UDPLinkLog) << "UDP line input on port" << localPort() << ": dropped" << count
                                      << "datagrams from" << sender << "(not an accepted sender)";
            }
            continue;
        }
        _append(datagram.constData(), static_cast<int>(read));
    }
}

// Joins datagrams into lines, so a line may be spread over several of them. While _discarding is
// set, the rest of an overlong line is thrown away across calls until its line feed arrives.
void UdpIODevice::_append(const char* data, int size)
{
    if (_discarding) {
        const char* lineFeed = static_cast<const char*>(memchr(data, '\n', static_cast<size_t>(size)));
        if (!lineFeed) {
            return;
        }
        _discarding = false;
        // The line feed goes with the discarded line: for "xyz\nabc" four bytes are skipped and
        // "abc" begins the next line.
        const int skipped = static_cast<int>(lineFeed - data) + 1;
        data += skipped;
        size -= skipped;
    }
    _buffer.append(data, size);

    // The bytes after the last line feed are the line still arriving.
    const int lineStart = _buffer.lastIndexOf('\n') + 1;
    // With no line feed in the buffer lineStart is 0, so all of it counts as the unfinished line.
    // Cutting at lineStart leaves the complete lines before it readable.
    if (_buffer.size() - lineStart > maxLineLength) {
        _buffer.truncate(lineStart);
        _discarding = true;
        if (const qint64 count = _discardedLines.hit()) {
            qCWarning(UDPLinkLog) << "UDP line input on port" << localPort() << ": discarded" << count
                                  << "lines longer than" << maxLineLength << "bytes";
        }
    }

    // Complete lines nobody reads: keep the newest.
    if (_buffer.size() > maxBufferedBytes) {
        // Cuts just after a line feed, so that the buffer does not begin in the middle of a line.
        // If it is 100 bytes over the limit and the next line feed is at index 120, the first 121
        // bytes go. If none follows, the whole buffer is emptied.
        const int keepFrom = _buffer.indexOf('\n', _buffer.size() - maxBufferedBytes) + 1;
        _buffer.remove(0, keepFrom > 0 ? keepFrom : _buffer.size());
    }
}

// Returns 0 until a whole line is there, so an unfinished line is not handed out. A line longer
// than maxSize comes in pieces: of 10 bytes with maxSize 4, the first call takes 4 and leaves 6.
qint64 UdpIODevice::readLineData(char* data, qint64 maxSize)
{
    const int lineFeed = _buffer.indexOf('\n');
    if (lineFeed < 0) {
        return 0;
    }
    const int n = static_cast<int>(qMin<qint64>(maxSize, lineFeed + 1));
    memcpy(data, _buffer.constData(), static_cast<size_t>(n));
    _buffer.remove(0, n);
    return n;
}
