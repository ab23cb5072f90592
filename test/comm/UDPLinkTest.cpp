#include "CommTestFixture.h"
#include "SimulatedVehicle.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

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
    void disconnectWhileBinding();
    void everyPeerGetsEachPacketOnce();
    void forwardingLinkAcceptsOnlyItsPeer();
    void udpIODeviceReadsLines();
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

QTEST_MAIN(UDPLinkTest)
#include "UDPLinkTest.moc"
