#pragma once

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "VntRateLimiter.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QUdpSocket>

#include <atomic>

class AutoConnectSettings;

// One UDP peer.
struct UDPCLient
{
    UDPCLient() = default;
    UDPCLient(const QHostAddress& address_, quint16 port_) : address(address_), port(port_) {}

    bool operator==(const UDPCLient& other) const { return address == other.address && port == other.port; }

    QHostAddress address;
    quint16      port = 0;
};

// The saved settings of a UDP link: the local port to bind and the target
// hosts every packet is also sent to.
//
// The target list is edited on the main thread while a running link reads it on
// its own thread: targetHosts() hands out a copy taken under a lock.
class UDPConfiguration : public LinkConfiguration
{
    Q_OBJECT

    Q_PROPERTY(quint16     localPort READ localPort WRITE setLocalPort NOTIFY localPortChanged)
    Q_PROPERTY(QStringList hostList  READ hostList                     NOTIFY hostListChanged)

public:
    // localPort and the first target come from the auto-connect settings
    // (setDefaultSettings); without them port 14550 and no target.
    explicit UDPConfiguration(const QString& name);
    explicit UDPConfiguration(const UDPConfiguration* source);
    ~UDPConfiguration() override;

    quint16     localPort() const { return _localPort; }
    // Stores the port; emits nothing (the pages read it back when they open).
    void        setLocalPort(quint16 port) { _localPort = port; }
    QStringList hostList() const  { return _hostList; }

    // Thread-safe copy of the targets, in the order added.
    QList<UDPCLient> targetHosts() const;

    // When set, the link takes datagrams only from the configured targets and
    // learns no other peers (the forwarding link, whose incoming bytes may be
    // relayed to vehicles). Not saved. Thread-safe.
    void setReceiveFromTargetsOnly(bool receiveFromTargetsOnly) { _receiveFromTargetsOnly = receiveFromTargetsOnly; }
    bool receiveFromTargetsOnly() const { return _receiveFromTargetsOnly; }

    // "host:port", or "host" alone for localPort.
    Q_INVOKABLE void addHost(const QString& host);
    // host is resolved to an IPv4 address; unresolvable hosts are not added.
    void             addHost(const QString& host, quint16 port);
    // "host:port" as shown in hostList.
    Q_INVOKABLE void removeHost(const QString& host);
    void             removeAllHosts();

    // The auto-connect settings group new configurations take their defaults
    // from (the link manager sets it). Main thread.
    static void setDefaultSettings(AutoConnectSettings* settings);

    // An IPv4 address text for host (unchanged when it already is one, or "::1"),
    // else the first IPv4 address a blocking lookup gives; empty on failure.
    static QString ipv4AddressForHost(const QString& host);

    // LinkConfiguration
    LinkType type() const override { return LinkConfiguration::TypeUdp; }
    void     loadSettings(QSettings& settings, const QString& root) override;
    void     saveSettings(QSettings& settings, const QString& root) override;
    QString  settingsURL() const override   { return QStringLiteral("UdpSettings.qml"); }
    QString  settingsTitle() const override { return tr("UDP Link Settings"); }
    void     copyFrom(const LinkConfiguration* source) override;

signals:
    void localPortChanged();
    void hostListChanged();

private:
    void _copyFrom(const LinkConfiguration* source);
    void _clearTargetHosts();
    void _updateHostList();

    mutable QMutex   _targetHostsMutex;   // guards _targetHosts
    QList<UDPCLient> _targetHosts;
    QStringList       _hostList;
    quint16           _localPort = 0;
    std::atomic<bool> _receiveFromTargetsOnly{false};
};

// A MAVLink (or RTCM) link over UDP datagrams. It binds one local port and sends
// every packet to the configured targets and to the peers heard from since it
// connected (learned targets).
//
// Learned targets are bounded (maxLearnedTargets), so senders with forged
// addresses cannot turn the station into a reflector that sends every packet
// to any number of hosts. Peers are ranked:
//  3. a vehicle speaks from it: it sent, within vehicleLiveMsecs, a whole
//     MAVLink message other than a HEARTBEAT under the system id of a vehicle
//     heard on this link (telemetry, answers to the station);
//  2. on trial: it sends a vehicle's HEARTBEATs and was learned less than
//     trialMsecs ago, so it has had the station's heartbeat and requests for
//     that long to answer them;
//  1. it only sends a vehicle's HEARTBEATs and its trial is over without an
//     answer (anyone can forge heartbeats; senders that came first must not
//     keep a real vehicle out);
//  0. it carries no vehicle.
// A new peer beyond the limit takes the place of the lowest ranked peer
// (the longest silent among equals) when that rank is below its own, or
// equal to it and not a trial: a peer on trial keeps its place for its whole
// trial, so a flood of forged heartbeats cannot push out a vehicle before it
// had the chance to answer. A new peer that finds no such place is not
// learned (its datagrams are still read); it asks again with its next
// datagram. A new vehicle peer ranks 2, or 1 when it already had a trial
// (up to maxTriedPeers such peers are remembered), else 3 when it speaks and
// 0 when it carries no vehicle. So however many senders of forged heartbeats
// came first, each has one trial, then the vehicle that answers the station
// gets a place and keeps it. Only MAVLink signing tells a forged message from
// a real one. Configured targets are never dropped. A dropped or refused
// peer is reported with a rate-limited warning.
//
// Threads: the link object moves itself to its own thread, where the socket is
// made and used; readBytes and _writeBytes run there. _connect, disconnect and
// destruction run on the main thread and stop the link's thread before touching
// the socket. The learned peers are shared under a mutex.
class UDPLink : public LinkInterface
{
    Q_OBJECT

public:
    // Room for a field of vehicles with their companions, and for a crowd of
    // other senders to have their trials in few rounds (49 of them: two).
    static constexpr int maxLearnedTargets = 32;
    static constexpr int vehicleLiveMsecs  = 10000;
    static constexpr int trialMsecs        = 5000;
    static constexpr int maxTriedPeers     = 4096;

    // What the whole MAVLink frames (checksum right) of one datagram say.
    struct DatagramContent {
        // System ids of vehicle HEARTBEATs (any MAV_TYPE but a ground station).
        QList<uint8_t> vehicleHeartbeats;
        // System ids of the other messages.
        QList<uint8_t> otherMessages;
    };
    static DatagramContent scanDatagram(const QByteArray& datagram);

    // Whether datagram holds a whole HEARTBEAT frame (MAVLink 1 or 2, checksum
    // right) of a vehicle, that is of any MAV_TYPE other than a ground station.
    static bool carriesVehicleHeartbeat(const QByteArray& datagram);

    UDPLink(const SharedLinkConfigurationPtr& config, LinkManager* linkManager = nullptr);
    ~UDPLink() override;

    // LinkInterface
    void disconnect() override;
    bool isConnected() const override { return _connectState; }

    // Bound port of the socket (useful when the configuration asks for port 0);
    // 0 while not bound. Thread-safe.
    quint16 boundPort() const { return _boundPort; }

    // Copy of the learned peers, in the order they were first heard. Thread-safe.
    QList<UDPCLient> learnedTargets() const;

    // Moves the clock that ages the peers on by msecs, as if that much time
    // had passed (tests). Thread-safe.
    void skipTime(qint64 msecs) { _skippedMsecs += msecs; }

public slots:
    void readBytes();

protected:
    // QThread
    void run() override;

private slots:
    // LinkInterface
    void _writeBytes(const QByteArray data) override;

private:
    // LinkInterface
    bool _connect() override;

    struct LearnedTarget {
        UDPCLient client;
        quint64   lastHeard = 0;            // _datagramCount when last heard from
        qint64    lastVehicleHeartbeat = -1; // _clock ms of its last vehicle heartbeat; -1 none
        qint64    lastVehicleSpeech = -1;    // _clock ms of its last other message of a vehicle; -1 none
        qint64    trialEnd = -1;             // _clock ms its trial ends; -1 no trial (no vehicle when learned)
    };
    enum Rank { RankNoVehicle = 0, RankHeartbeatOnly = 1, RankOnTrial = 2, RankSpeaks = 3 };
    Rank _rank(const LearnedTarget& target, qint64 nowMs) const;
    qint64 _now();
    void _rememberTried(const UDPCLient& peer);

    bool _hardwareConnect();
    void _writeDataGram(const QByteArray& data, const UDPCLient& target);
    // Notes a datagram from peer: refreshes it or learns it. Under _learnedTargetsMutex.
    void _heardFrom(const UDPCLient& peer, const DatagramContent& content);
    bool _isLearnedTarget(const UDPCLient& target) const;
    static bool _containsTarget(const QList<UDPCLient>& list, const UDPCLient& target);

    std::atomic<bool>    _running{false};
    quint16              _bindPort    = 0;         // taken from the configuration when connecting
    QUdpSocket*          _socket      = nullptr;   // made and used on the link's thread
    UDPConfiguration*    _udpConfig   = nullptr;
    std::atomic<bool>    _connectState{false};
    std::atomic<quint16> _boundPort{0};
    mutable QMutex       _learnedTargetsMutex;     // guards _learnedTargets
    QList<LearnedTarget> _learnedTargets;          // in the order first heard
    QSet<uint8_t>        _vehicleSystemIds;        // of the vehicle heartbeats heard; link thread
    quint64              _datagramCount = 0;      // datagrams taken so far; orders the peers by recency
    QElapsedTimer        _clock;                  // link thread; ages the vehicle heartbeats
    std::atomic<qint64>  _skippedMsecs{0};        // added to _clock (skipTime)
    QSet<QString>        _triedPeers;             // link thread; "address:port" of peers whose trial ended unanswered
    QList<QString>       _triedOrder;             // the same, oldest first, to bound them
    VntRateLimiter       _forgottenTargets;        // link thread
    VntRateLimiter       _refusedTargets;          // link thread
    QList<QHostAddress>  _localAddresses;
};

// A UDP socket whose datagrams read as one line-oriented byte stream (for NMEA
// sentences). Its owner connects readyRead to _readAvailableData. Lives on the
// thread of its owner.
//
// Datagrams are taken from one sender address only: by default from this
// computer (a loopback address), otherwise from the address set with
// setAllowedSender; the rest are dropped (with a rate-limited warning).
//
// Anyone may send to the port, so the buffer is bounded: a line longer than
// maxLineLength is discarded up to its line feed (with a rate-limited
// warning) and reading goes on with the next line; complete lines nobody
// reads are dropped oldest first beyond maxBufferedBytes.
class UdpIODevice : public QUdpSocket
{
    Q_OBJECT

public:
    // An NMEA sentence has at most 82 characters; this leaves room for
    // proprietary sentences.
    static constexpr int maxLineLength    = 1024;
    static constexpr int maxBufferedBytes = 64 * 1024;

    explicit UdpIODevice(QObject* parent = nullptr);

    bool canReadLine() const override;

    // The one address datagrams are taken from; a null address (the default)
    // takes them from this computer only.
    void         setAllowedSender(const QHostAddress& address) { _allowedSender = address; }
    QHostAddress allowedSender() const                         { return _allowedSender; }
    // Whether a datagram from sender is taken when allowed is the allowed sender.
    static bool  senderAccepted(const QHostAddress& sender, const QHostAddress& allowed);
    // Datagrams dropped so far for coming from another sender.
    quint64      refusedDatagramCount() const { return _refusedDatagrams.total(); }

    // Bytes held for reading.
    int bufferedBytes() const { return _buffer.size(); }
    // Over-long lines discarded so far.
    quint64 discardedLineCount() const { return _discardedLines.total(); }

public slots:
    void _readAvailableData();

protected:
    qint64 readLineData(char* data, qint64 maxSize) override;

private:
    void _append(const char* data, int size);

    QByteArray     _buffer;
    bool           _discarding = false;   // inside an over-long line: drop up to its line feed
    VntRateLimiter _discardedLines;
    QHostAddress   _allowedSender;
    VntRateLimiter _refusedDatagrams;
};
