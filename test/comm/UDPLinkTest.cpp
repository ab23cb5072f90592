#include "CommTestFixture.h"
#include "SimulatedVehicle.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <atomic>
#include <memory>
#include <vector>

#include <sys/socket.h>

class UDPLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void addHost_data();
    void addHost();
    void removeUnknownHostWarns();
    void copyReplacesTargets_data();
    void copyReplacesTargets();
    void datagramsFromAllPeersAreBatchedAndLearned();
    void onlyAFixedPortIsShared_data();
    void onlyAFixedPortIsShared();
    void disconnectWhileBinding();
    void everyPeerGetsEachPacketOnce();
    void forwardingLinkAcceptsOnlyItsPeer();
    void udpIODeviceReadsLines();
    void learnedPeersAreBounded();
    void liveVehiclePeerSurvivesChatter();
    void spoofedVehiclesCannotKeepTheVehicleOut();
    void speakingVehicleKeepsItsPlace();
    void vehicleHeartbeatRecognised_data();
    void vehicleHeartbeatRecognised();
    void udpIODeviceSurvivesLinesWithoutEnd();
};

void UDPLinkTest::initTestCase()
{
    initCommTestCase("UDPLinkTest");
}

void UDPLinkTest::init()
{
    clearSettings();
}

void UDPLinkTest::addHost_data()
{
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("with port") << QStringList{ QStringLiteral("192.168.1.5:14555") }
                               << QStringList{ QStringLiteral("192.168.1.5:14555") };
    QTest::newRow("twice") << QStringList{ QStringLiteral("192.168.1.5:14555"), QStringLiteral("192.168.1.5:14555") }
                           << QStringList{ QStringLiteral("192.168.1.5:14555") };
    QTest::newRow("local port") << QStringList{ QStringLiteral("192.168.1.5") }
                                << QStringList{ QStringLiteral("192.168.1.5:14550") };
    QTest::newRow("host name") << QStringList{ QStringLiteral("localhost:15000") }
                               << QStringList{ QStringLiteral("127.0.0.1:15000") };
    QTest::newRow("order kept") << QStringList{ QStringLiteral("10.0.0.2:1"), QStringLiteral("10.0.0.1:2") }
                                << QStringList{ QStringLiteral("10.0.0.2:1"), QStringLiteral("10.0.0.1:2") };
}

void UDPLinkTest::addHost()
{
    QFETCH(QStringList, hosts);
    QFETCH(QStringList, expected);

    UDPConfiguration config(QStringLiteral("hosts"));
    for (const QString& host : hosts) {
        config.addHost(host);
    }
    QCOMPARE(config.hostList(), expected);
    QCOMPARE(config.targetHosts().count(), expected.count());
}

void UDPLinkTest::removeUnknownHostWarns()
{
    UDPConfiguration config(QStringLiteral("hosts"));
    config.addHost(QStringLiteral("10.0.0.1:5000"));
    QSignalSpy spy(&config, &UDPConfiguration::hostListChanged);

    QTest::ignoreMessage(QtWarningMsg, "UDP: Could not remove unknown host: \"10.0.0.1\"");
    config.removeHost(QStringLiteral("10.0.0.1"));
    QCOMPARE(config.hostList(), QStringList(QStringLiteral("10.0.0.1:5000")));
    QCOMPARE(spy.count(), 1);

    config.removeHost(QStringLiteral("10.0.0.1:5000"));
    QVERIFY(config.hostList().isEmpty());
}

void UDPLinkTest::copyReplacesTargets_data()
{
    QTest::addColumn<QStringList>("sourceHosts");

    QTest::newRow("other targets") << QStringList{ QStringLiteral("10.0.0.3:3"), QStringLiteral("10.0.0.4:4") };
    // An edit that removed every target must empty the shown list too.
    QTest::newRow("no targets") << QStringList();
}

void UDPLinkTest::copyReplacesTargets()
{
    QFETCH(QStringList, sourceHosts);

    UDPConfiguration source(QStringLiteral("source"));
    source.setLocalPort(14700);
    for (const QString& host : sourceHosts) {
        source.addHost(host);
    }

    UDPConfiguration config(QStringLiteral("config"));
    config.addHost(QStringLiteral("10.0.0.1:1"));
    config.addHost(QStringLiteral("10.0.0.2:2"));
    QSignalSpy spy(&config, &UDPConfiguration::hostListChanged);

    config.copyFrom(&source);
    QCOMPARE(config.name(), QStringLiteral("source"));
    QCOMPARE(config.localPort(), quint16(14700));
    QCOMPARE(config.hostList(), sourceHosts);
    QCOMPARE(config.targetHosts().count(), sourceHosts.count());
    QVERIFY(spy.count() >= 1);
}

void UDPLinkTest::onlyAFixedPortIsShared_data()
{
    QTest::addColumn<bool>("fixedPort");
    QTest::addColumn<int>("addressReuse");
    // A port the system picks, shared, could be one another reusing socket
    // holds: two programs would hear each other's vehicles.
    QTest::newRow("port picked by the system") << false << 0;
    QTest::newRow("fixed port") << true << 1;
}

void UDPLinkTest::onlyAFixedPortIsShared()
{
    QFETCH(bool, fixedPort);
    QFETCH(int, addressReuse);
    quint16 port = 0;
    if (fixedPort) {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
        port = probe.localPort();
    }
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp"), port));
    QVERIFY(link);
    auto* socket = link->findChild<QUdpSocket*>();
    QVERIFY(socket);
    int reuse = -1;
    socklen_t length = sizeof(reuse);
    QCOMPARE(::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_REUSEADDR, &reuse, &length), 0);
    QCOMPARE(reuse != 0 ? 1 : 0, addressReuse);
}

void UDPLinkTest::datagramsFromAllPeersAreBatchedAndLearned()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    const quint16 port = f.boundPort(link);
    QVERIFY(port != 0);

    QByteArray received;
    QObject context;
    connect(link.get(), &LinkInterface::bytesReceived, &context,
            [&received](LinkInterface*, const QByteArray& data) { received.append(data); }, Qt::QueuedConnection);

    SimulatedVehicle a, b;
    QVERIFY(a.bind() && b.bind());
    a.setStation(port);
    b.setStation(port);
    QVERIFY(a.send("one"));
    QVERIFY(b.send("two"));
    QTRY_COMPARE(received.size(), 6);
    QVERIFY(received.contains("one") && received.contains("two"));

    // Peers on this machine are learned on the loopback address with their own ports.
    const QList<UDPCLient> learned = std::dynamic_pointer_cast<UDPLink>(link)->learnedTargets();
    QCOMPARE(learned.count(), 2);
    for (const UDPCLient& peer : learned) {
        QCOMPARE(peer.address, QHostAddress(QStringLiteral("127.0.0.1")));
        QVERIFY(peer.port == a.localPort() || peer.port == b.localPort());
    }
}

void UDPLinkTest::disconnectWhileBinding()
{
    // Disconnected right after the connect, before or while its thread binds:
    // the link must still end up unregistered with its channel given back.
    CommFixture<> f;
    for (int attempt = 0; attempt < 20; attempt++) {
        SharedLinkConfigurationPtr config = f.udpConfiguration(QStringLiteral("short-lived %1").arg(attempt));
        QVERIFY(f.linkManager.createConnectedLink(config));
        LinkInterface* link = config->link();
        QVERIFY(link);
        link->disconnect();
        QVERIFY(!link->isConnected());
        QTRY_VERIFY(f.linkManager.links().isEmpty());
        QCOMPARE(config->link(), nullptr);
    }
    QCOMPARE(int(f.linkManager.allocateMavlinkChannel()), 1);
}

void UDPLinkTest::everyPeerGetsEachPacketOnce()
{
    SimulatedVehicle learnedAndConfigured, configuredOnly;
    QVERIFY(learnedAndConfigured.bind() && configuredOnly.bind());

    CommFixture<> f;
    SharedLinkConfigurationPtr config = f.udpConfiguration(QStringLiteral("udp"));
    auto udpConfig = qobject_cast<UDPConfiguration*>(config.get());
    udpConfig->addHost(QStringLiteral("127.0.0.1"), learnedAndConfigured.localPort());
    udpConfig->addHost(QStringLiteral("127.0.0.1"), configuredOnly.localPort());
    SharedLinkInterfacePtr link = f.connectLink(config);
    QVERIFY(link);

    learnedAndConfigured.setStation(f.boundPort(link));
    QVERIFY(learnedAndConfigured.send("hello"));
    auto udpLink = std::dynamic_pointer_cast<UDPLink>(link);
    QTRY_COMPARE(udpLink->learnedTargets().count(), 1);

    QSignalSpy sent(link.get(), &LinkInterface::bytesSent);
    link->writeBytesQueued(QByteArray("packet"));
    QTRY_COMPARE(learnedAndConfigured.receivedDatagrams().count(), 1);
    QTRY_COMPARE(configuredOnly.receivedDatagrams().count(), 1);
    QTest::qWait(50);
    QCOMPARE(learnedAndConfigured.receivedDatagrams().count(), 1);
    QCOMPARE(learnedAndConfigured.receivedDatagrams().first(), QByteArray("packet"));
    QCOMPARE(configuredOnly.receivedDatagrams().first(), QByteArray("packet"));
    QCOMPARE(sent.count(), 1);
}

void UDPLinkTest::forwardingLinkAcceptsOnlyItsPeer()
{
    SimulatedVehicle peer, stranger;
    QVERIFY(peer.bind() && stranger.bind());

    CommFixture<> f;
    SharedLinkConfigurationPtr config = f.udpConfiguration(QStringLiteral("restricted"));
    auto udpConfig = qobject_cast<UDPConfiguration*>(config.get());
    udpConfig->addHost(QStringLiteral("127.0.0.1"), peer.localPort());
    udpConfig->setReceiveFromTargetsOnly(true);
    SharedLinkInterfacePtr link = f.connectLink(config);
    QVERIFY(link);

    QByteArray received;
    QObject context;
    connect(link.get(), &LinkInterface::bytesReceived, &context,
            [&received](LinkInterface*, const QByteArray& data) { received.append(data); }, Qt::QueuedConnection);

    stranger.setStation(f.boundPort(link));
    peer.setStation(f.boundPort(link));
    QVERIFY(stranger.send("bad"));
    QTest::qWait(50);
    QVERIFY(peer.send("good"));
    QTRY_COMPARE(received, QByteArray("good"));
    QTest::qWait(50);
    QCOMPARE(received, QByteArray("good"));

    // The stranger is not learned, so it gets nothing back either.
    const QList<UDPCLient> learned = std::dynamic_pointer_cast<UDPLink>(link)->learnedTargets();
    QCOMPARE(learned.count(), 1);
    QCOMPARE(learned.first().port, peer.localPort());
    link->writeBytesQueued(QByteArray("reply"));
    QTRY_COMPARE(peer.receivedDatagrams().count(), 1);
    QTest::qWait(50);
    QVERIFY(stranger.receivedDatagrams().isEmpty());
}

void UDPLinkTest::udpIODeviceReadsLines()
{
    UdpIODevice device;
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    connect(&device, &QUdpSocket::readyRead, &device, &UdpIODevice::_readAvailableData);

    QUdpSocket sender;
    QCOMPARE(sender.writeDatagram(QByteArray("ab"), QHostAddress(QHostAddress::LocalHost), device.localPort()), qint64(2));
    QTest::qWait(20);
    QVERIFY(!device.canReadLine());
    QCOMPARE(sender.writeDatagram(QByteArray("c\nd"), QHostAddress(QHostAddress::LocalHost), device.localPort()), qint64(3));
    QTRY_VERIFY(device.canReadLine());

    char line[16] = {};
    QCOMPARE(device.readLine(line, sizeof(line)), qint64(4));
    QCOMPARE(QByteArray(line), QByteArray("abc\n"));
    QVERIFY(!device.canReadLine());
}

void UDPLinkTest::learnedPeersAreBounded()
{
    SimulatedVehicle configured;
    QVERIFY(configured.bind());

    CommFixture<> f;
    SharedLinkConfigurationPtr config = f.udpConfiguration(QStringLiteral("udp"));
    qobject_cast<UDPConfiguration*>(config.get())->addHost(QStringLiteral("127.0.0.1"), configured.localPort());
    SharedLinkInterfacePtr link = f.connectLink(config);
    QVERIFY(link);
    auto udpLink = std::dynamic_pointer_cast<UDPLink>(link);
    const quint16 port = f.boundPort(link);

    // A flood of senders, each from its own address (port), in a known order.
    constexpr int senders = 3 * UDPLink::maxLearnedTargets;
    std::vector<std::unique_ptr<SimulatedVehicle>> peers;
    auto sendFrom = [&](int index) {
        peers[index]->send(QByteArray("x"));
        // One at a time, so the link hears them in this order.
        return QTest::qWaitFor([&]() {
            const QList<UDPCLient> learned = udpLink->learnedTargets();
            return !learned.isEmpty() && learned.last().port == peers[index]->localPort();
        }, 5000);
    };
    auto learnedPorts = [&]() {
        QList<quint16> ports;
        for (const UDPCLient& peer : udpLink->learnedTargets()) {
            ports.append(peer.port);
        }
        return ports;
    };
    for (int i = 0; i < senders + 1; i++) {
        peers.push_back(std::make_unique<SimulatedVehicle>());
        QVERIFY(peers.back()->bind());
        peers.back()->setStation(port);
    }

    // One warning for the whole flood.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("More than %1 UDP peers: forgot").arg(UDPLink::maxLearnedTargets)));
    for (int i = 0; i < senders; i++) {
        QVERIFY2(sendFrom(i), qPrintable(QString::number(i)));
    }
    QList<quint16> expected;
    for (int i = senders - UDPLink::maxLearnedTargets; i < senders; i++) {
        expected.append(peers[i]->localPort());
    }
    QCOMPARE(learnedPorts(), expected);

    // A peer that keeps talking stays; the one heard from longest ago goes.
    const int talker = senders - UDPLink::maxLearnedTargets;
    QVERIFY(peers[talker]->send(QByteArray("still here")));
    QTest::qWait(50);
    QVERIFY(sendFrom(senders));
    expected.removeAt(1);
    expected.append(peers[senders]->localPort());
    QCOMPARE(learnedPorts(), expected);

    // Packets go to the configured host and the learned peers only.
    link->writeBytesQueued(QByteArray("reply"));
    QTRY_COMPARE(configured.receivedDatagrams().count(), 1);
    QTRY_COMPARE(peers[senders]->receivedDatagrams().count(), 1);
    QTRY_COMPARE(peers[talker]->receivedDatagrams().count(), 1);
    QTest::qWait(50);
    QVERIFY(peers[0]->receivedDatagrams().isEmpty());
    QVERIFY(peers[talker + 1]->receivedDatagrams().isEmpty());
}

// Spoofed senders chattering faster than the vehicle cannot push the peer a
// vehicle's heartbeats come from out of the learned peers: it keeps getting
// the station's packets. The chatter is bounded among the other places.
void UDPLinkTest::liveVehiclePeerSurvivesChatter()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    auto udpLink = std::dynamic_pointer_cast<UDPLink>(link);
    const quint16 port = f.boundPort(link);

    SimulatedVehicle vehicle(1, 1);
    QVERIFY(vehicle.bind());
    vehicle.setStation(port);
    QVERIFY(vehicle.sendHeartbeat());
    QTRY_COMPARE(udpLink->learnedTargets().count(), 1);

    constexpr int senders = 3 * UDPLink::maxLearnedTargets;
    std::vector<std::unique_ptr<SimulatedVehicle>> peers;
    for (int i = 0; i < senders; i++) {
        peers.push_back(std::make_unique<SimulatedVehicle>());
        QVERIFY(peers.back()->bind());
        peers.back()->setStation(port);
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("More than %1 UDP peers: forgot").arg(UDPLink::maxLearnedTargets)));
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < senders; i++) {
            QVERIFY(peers[i]->send(QByteArray("chatter")));
        }
        // Wait until the link has heard the last of this round.
        QVERIFY(QTest::qWaitFor([&]() {
            const QList<UDPCLient> learned = udpLink->learnedTargets();
            return !learned.isEmpty() && learned.last().port == peers[senders - 1]->localPort();
        }, 5000));
    }
    const QList<UDPCLient> learned = udpLink->learnedTargets();
    QCOMPARE(learned.count(), UDPLink::maxLearnedTargets);
    QCOMPARE(learned.first().port, vehicle.localPort());

    link->writeBytesQueued(QByteArray("heartbeat"));
    QTRY_COMPARE(vehicle.receivedDatagrams().count(), 1);
}

namespace {

// Datagrams sent to a UDP link one at a time, each waited for until the link
// has read it (whether or not it learned the sender).
struct OneAtATime
{
    explicit OneAtATime(const SharedLinkInterfacePtr& link)
        : link(link)
    {
        QObject::connect(link.get(), &LinkInterface::bytesReceived, link.get(),
                         [this](LinkInterface*, const QByteArray& bytes) { received += bytes.size(); }, Qt::DirectConnection);
    }

    bool send(SimulatedVehicle& sender, const QByteArray& bytes)
    {
        expected += bytes.size();
        return sender.send(bytes) && QTest::qWaitFor([this]() { return received.load() >= expected; }, 30000);
    }
    bool heartbeat(SimulatedVehicle& sender) { return send(sender, sender.heartbeatFrame()); }
    // A SYS_STATUS: the vehicle answering the station.
    bool status(SimulatedVehicle& sender) { return send(sender, sender.frame(1, QByteArray(31, '\1'))); }

    bool isLearned(const SimulatedVehicle& sender) const
    {
        for (const UDPCLient& peer : std::dynamic_pointer_cast<UDPLink>(link)->learnedTargets()) {
            if (peer.port == sender.localPort()) {
                return true;
            }
        }
        return false;
    }

    SharedLinkInterfacePtr link;
    std::atomic<qint64>    received{0};
    qint64                 expected = 0;
};

std::vector<std::unique_ptr<SimulatedVehicle>> forgers(int count, quint16 port)
{
    std::vector<std::unique_ptr<SimulatedVehicle>> peers;
    for (int i = 0; i < count; i++) {
        peers.push_back(std::make_unique<SimulatedVehicle>(1, 1));
        if (!peers.back()->bind()) {
            return {};
        }
        peers.back()->setStation(port);
    }
    return peers;
}

} // namespace

// Senders forging a vehicle's heartbeats that were there before the real
// vehicle, more of them than there are places: each forger gets one trial
// (the places are held through it, the real vehicle's first heartbeat too
// waits for one to end); once theirs ended unanswered, the real vehicle gets
// a place on its next heartbeat and keeps it through its own trial, however
// often the forgers send.
void UDPLinkTest::spoofedVehiclesCannotKeepTheVehicleOut()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    auto udpLink = std::dynamic_pointer_cast<UDPLink>(link);
    OneAtATime wire(link);

    constexpr int places = UDPLink::maxLearnedTargets;
    constexpr int extra  = 17;
    std::vector<std::unique_ptr<SimulatedVehicle>> peers = forgers(places + extra, f.boundPort(link));
    QCOMPARE(int(peers.size()), places + extra);
    SimulatedVehicle vehicle(1, 1);
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("More than %1 UDP peers: refused").arg(places)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("More than %1 UDP peers: forgot").arg(places)));
    for (auto& peer : peers) {
        QVERIFY(wire.heartbeat(*peer));
    }
    // The first ones hold every place on trial: the others wait, the vehicle too.
    for (int i = 0; i < places + extra; i++) {
        QVERIFY2(wire.isLearned(*peers[i]) == (i < places), qPrintable(QString::number(i)));
    }
    QVERIFY(wire.heartbeat(vehicle));
    QVERIFY(!wire.isLearned(vehicle));

    // Their trial ends unanswered: the forgers not yet tried take places first.
    udpLink->skipTime(UDPLink::trialMsecs);
    for (int round = 0; round < 2; round++) {
        for (auto& peer : peers) {
            QVERIFY(wire.heartbeat(*peer));
        }
    }
    for (int i = places; i < places + extra; i++) {
        QVERIFY2(wire.isLearned(*peers[i]), qPrintable(QString::number(i)));
    }
    udpLink->skipTime(UDPLink::trialMsecs);
    for (auto& peer : peers) {
        QVERIFY(wire.heartbeat(*peer));
    }

    // Every forger had its trial: the vehicle's next heartbeat gets a place,
    // and rounds of forged heartbeats do not take it during its trial.
    QVERIFY(wire.heartbeat(vehicle));
    QVERIFY(wire.isLearned(vehicle));
    for (int round = 0; round < 3; round++) {
        for (auto& peer : peers) {
            QVERIFY(wire.heartbeat(*peer));
            QVERIFY2(wire.isLearned(vehicle), qPrintable(QStringLiteral("round %1").arg(round)));
        }
    }
    QCOMPARE(udpLink->learnedTargets().count(), places);

    link->writeBytesQueued(QByteArray("heartbeat"));
    QTRY_COMPARE(vehicle.receivedDatagrams().count(), 1);
}

// A peer from which a vehicle speaks (a message other than a HEARTBEAT under
// the id of a vehicle heard on the link) takes the place of a forger on
// trial and keeps it against any number of senders of forged heartbeats for
// the same id, during their trials and after; a status under an id no
// vehicle heartbeat came for takes nobody's place.
void UDPLinkTest::speakingVehicleKeepsItsPlace()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    auto udpLink = std::dynamic_pointer_cast<UDPLink>(link);
    OneAtATime wire(link);

    constexpr int places = UDPLink::maxLearnedTargets;
    std::vector<std::unique_ptr<SimulatedVehicle>> peers = forgers(2 * places, f.boundPort(link));
    QCOMPARE(int(peers.size()), 2 * places);
    SimulatedVehicle vehicle(1, 1);
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("More than %1 UDP peers: refused").arg(places)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("More than %1 UDP peers: forgot").arg(places)));
    for (int i = 0; i < places; i++) {
        QVERIFY(wire.heartbeat(*peers[i]));
    }

    // The vehicle: its heartbeat (no place free), then its status.
    QVERIFY(wire.heartbeat(vehicle));
    QVERIFY(!wire.isLearned(vehicle));
    QVERIFY(wire.status(vehicle));
    QVERIFY(wire.isLearned(vehicle));

    // Every forger, twice over, during their trials and after: the vehicle stays.
    for (int phase = 0; phase < 2; phase++) {
        for (int round = 0; round < 2; round++) {
            for (int i = 0; i < 2 * places; i++) {
                QVERIFY(wire.heartbeat(*peers[i]));
                QVERIFY2(wire.isLearned(vehicle), qPrintable(QStringLiteral("phase %1, round %2, forger %3").arg(phase).arg(round).arg(i)));
            }
        }
        QVERIFY(wire.status(vehicle));
        udpLink->skipTime(UDPLink::trialMsecs);
    }
    QCOMPARE(udpLink->learnedTargets().count(), places);

    // A status under another id (no vehicle heartbeat for it) is no vehicle speaking.
    SimulatedVehicle stranger(9, 1);
    QVERIFY(stranger.bind());
    stranger.setStation(f.boundPort(link));
    QVERIFY(wire.status(stranger));
    QVERIFY(!wire.isLearned(stranger));
    QVERIFY(wire.isLearned(vehicle));

    link->writeBytesQueued(QByteArray("heartbeat"));
    QTRY_COMPARE(vehicle.receivedDatagrams().count(), 1);
}

void UDPLinkTest::vehicleHeartbeatRecognised_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("vehicle");

    QByteArray heartbeat(9, '\0');
    heartbeat[4] = 2;    // quadrotor
    heartbeat[8] = 3;
    QByteArray gcs = heartbeat;
    gcs[4] = 6;          // ground station
    const QByteArray v2 = SimulatedVehicle::buildFrame(2, 0, 1, 1, 0, heartbeat);
    const QByteArray v1 = SimulatedVehicle::buildFrame(1, 0, 1, 1, 0, heartbeat);
    QByteArray broken = v2;
    broken[broken.size() - 1] = char(broken.at(broken.size() - 1) ^ 1);
    QByteArray sysStatus(31, '\1');

    QTest::newRow("MAVLink 2") << v2 << true;
    QTest::newRow("MAVLink 1") << v1 << true;
    QTest::newRow("after other bytes") << QByteArray("\xfd\x01junk") + v2 << true;
    QTest::newRow("ground station") << SimulatedVehicle::buildFrame(2, 0, 255, 190, 0, gcs) << false;
    QTest::newRow("bad checksum") << broken << false;
    QTest::newRow("other message") << SimulatedVehicle::buildFrame(2, 0, 1, 1, 1, sysStatus) << false;
    QTest::newRow("cut short") << v2.left(v2.size() - 1) << false;
    QTest::newRow("text") << QByteArray("chatter") << false;
}

void UDPLinkTest::vehicleHeartbeatRecognised()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, vehicle);
    QCOMPARE(UDPLink::carriesVehicleHeartbeat(datagram), vehicle);
}

void UDPLinkTest::udpIODeviceSurvivesLinesWithoutEnd()
{
    UdpIODevice device;
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    connect(&device, &QUdpSocket::readyRead, &device, &UdpIODevice::_readAvailableData);
    QUdpSocket sender;
    auto send = [&](const QByteArray& bytes) {
        return sender.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), device.localPort()) == bytes.size();
    };

    // About 3 MB without a line feed: the buffer stays bounded.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("discarded 1 lines longer than")));
    const QByteArray junk(1400, 'A');
    int maxBuffered = 0;
    for (int i = 0; i < 2200; i++) {
        QVERIFY(send(junk));
        if (i % 50 == 0) {
            QTest::qWait(1);
            maxBuffered = qMax(maxBuffered, device.bufferedBytes());
        }
    }
    QTest::qWait(50);
    QVERIFY2(maxBuffered <= UdpIODevice::maxLineLength, qPrintable(QString::number(maxBuffered)));
    QVERIFY(!device.canReadLine());
    QCOMPARE(device.discardedLineCount(), quint64(1));

    // The over-long line ends with the next line feed; the lines after it read.
    QVERIFY(send(QByteArray("tail of the long line\n$GPGGA,1*00\r\n")));
    QTRY_VERIFY(device.canReadLine());
    char line[128] = {};
    QCOMPARE(device.readLine(line, sizeof(line)), qint64(13));
    QCOMPARE(QByteArray(line), QByteArray("$GPGGA,1*00\r\n"));
    QVERIFY(!device.canReadLine());

    // Complete lines nobody reads are bounded too: the newest stay.
    for (int i = 0; i < 100; i++) {
        QVERIFY(send(QByteArray(1000, 'B') + '\n'));
        if (i % 10 == 0) {
            QTest::qWait(1);
        }
    }
    QVERIFY(send(QByteArray("newest\n")));
    QTest::qWait(100);
    QVERIFY(device.bufferedBytes() <= UdpIODevice::maxBufferedBytes);
    QByteArray last;
    int lines = 0;
    char longLine[2048] = {};
    while (device.canReadLine()) {
        const qint64 size = device.readLine(longLine, sizeof(longLine));
        QVERIFY(size > 0);
        last = QByteArray(longLine, static_cast<int>(size));
        lines++;
    }
    QCOMPARE(last, QByteArray("newest\n"));
    QVERIFY(lines <= UdpIODevice::maxBufferedBytes / 1000 + 1);
}

QTEST_MAIN(UDPLinkTest)
#include "UDPLinkTest.moc"
