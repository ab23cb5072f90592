#include "CommTestFixture.h"
#include "PseudoTerminal.h"
#include "QmlObjectListModel.h"
#include "SerialLink.h"
#include "SimulatedVehicle.h"
#include "VntPositionManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

namespace {

// A manager whose vehicle registry reports an active vehicle, whose serial
// port list is given by the test, and whose pass the test runs itself.
class TestLinkManager : public LinkManager
{
public:
    using LinkManager::LinkManager;

    void runPass() { _updateAutoConnectLinks(); }

    bool                   vehicleActive = true;
    QList<SerialPortEntry> ports;
    // Take the ports from the manager's own port cache instead of `ports`.
    bool                   usePortCache  = false;

protected:
    bool _hasActiveVehicle() const override { return vehicleActive; }
    int  _vehicleCount() const override { return vehicleActive ? 1 : 0; }
    QList<SerialPortEntry> _availableSerialPorts() override
    {
        return usePortCache ? LinkManager::_availableSerialPorts() : ports;
    }
};

// Reports an active vehicle with system id 7 for the JSON status.
class StatusProtocol : public MAVLinkProtocol
{
public:
    using MAVLinkProtocol::MAVLinkProtocol;

protected:
    bool _hasActiveVehicle() const override { return true; }
    bool _activeVehicleStatus(VehicleStatus& status) const override
    {
        status.sysId = 7;
        status.state = QStringLiteral("armed");
        return true;
    }
};

using AutoFixture = CommFixture<MAVLinkProtocol, TestLinkManager>;

int forwardingConfigurationCount(const LinkManager& manager)
{
    int count = 0;
    for (const SharedLinkConfigurationPtr& config : manager.configurations()) {
        if (config->name() == QLatin1String(LinkManager::forwardingLinkName)) {
            count++;
        }
    }
    return count;
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    return probe.localPort();
}

} // namespace

class AutoConnectTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void forwardsFramesOnItsOwnPort();
    void forwardsJsonStatus();
    void forwardingNeedsVehicleAndTarget();
    void failedForwardingDoesNotPileUp();
    void nmeaOverUdpMovesStationPosition();
    void recognisedBoardIsConnected();
    void boardInBootloaderWaits();
    void serialPortsEnumeratedOnlyWhenDevicesChange();
    void watchedDeviceFolderIsListedOnlyAfterItChanges();
    void udpListenLinkHearsVehicle();
    void udpListenPortInUseIsNotRetried();
    void userLinkOnListenPortServes();
};

void AutoConnectTest::initTestCase()
{
    initCommTestCase("AutoConnectTest");
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
}

void AutoConnectTest::init()
{
    clearSettings();
    // Only the tests of the UDP listen link want it: it would bind 14550 and
    // add a link to every pass.
    QSettings settings;
    settings.setValue(QStringLiteral("LinkManager/autoConnectUDP"), false);
}

void AutoConnectTest::forwardsFramesOnItsOwnPort()
{
    SimulatedVehicle cloud, vehicle(4, 1);
    QVERIFY(cloud.bind() && vehicle.bind());

    AutoFixture f;
    AppSettings* app = f.settings.app();
    app->forwardMavlink()->setRawValue(true);
    app->forwardMavlinkHostName()->setRawValue(QStringLiteral("127.0.0.1"));
    app->forwardMavlinkPort()->setRawValue(QString::number(cloud.localPort()));
    // Auto-connect UDP targets belong to vehicle links, never to forwarding.
    f.settings.autoConnect()->udpTargetHostIP()->setRawValue(QStringLiteral("127.0.0.1"));
    f.settings.autoConnect()->udpTargetHostPort()->setRawValue(9);

    SharedLinkInterfacePtr vehicleLink = f.connectLink(f.udpConfiguration(QStringLiteral("vehicle")));
    QVERIFY(vehicleLink);

    f.linkManager.runPass();
    SharedLinkInterfacePtr forwardLink = f.linkManager.forwardingLink();
    QVERIFY(forwardLink);
    auto forwardConfig = qobject_cast<UDPConfiguration*>(forwardLink->configuration().get());
    QVERIFY(forwardConfig && forwardConfig->isDynamic());
    QCOMPARE(forwardConfig->hostList(), QStringList(QStringLiteral("127.0.0.1:%1").arg(cloud.localPort())));
    QTRY_VERIFY(f.boundPort(forwardLink) != 0);
    QVERIFY(f.boundPort(forwardLink) != f.boundPort(vehicleLink));
    QVERIFY(f.boundPort(forwardLink) != 14550);

    // Not made twice while it exists.
    f.linkManager.runPass();
    QCOMPARE(forwardingConfigurationCount(f.linkManager), 1);

    vehicle.setStation(f.boundPort(vehicleLink));
    const QByteArray heartbeat = vehicle.heartbeatFrame();
    QVERIFY(vehicle.send(heartbeat));
    QTRY_COMPARE(cloud.receivedDatagrams().count(), 1);
    QCOMPARE(cloud.receivedDatagrams().first(), heartbeat);
}

void AutoConnectTest::forwardsJsonStatus()
{
    SimulatedVehicle cloud, vehicle;
    QVERIFY(cloud.bind() && vehicle.bind());

    CommFixture<StatusProtocol, TestLinkManager> f;
    AppSettings* app = f.settings.app();
    app->forwardMavlink()->setRawValue(true);
    app->forwardProtocolType()->setRawValue(1);   // "Json"
    app->forwardMavlinkHostName()->setRawValue(QStringLiteral("127.0.0.1"));
    app->forwardMavlinkPort()->setRawValue(QString::number(cloud.localPort()));

    SharedLinkInterfacePtr vehicleLink = f.connectLink(f.udpConfiguration(QStringLiteral("vehicle")));
    QVERIFY(vehicleLink);
    f.linkManager.runPass();
    QVERIFY(f.linkManager.forwardingLink());

    // A message in "Json" mode starts the 50 ms status.
    vehicle.setStation(f.boundPort(vehicleLink));
    QVERIFY(vehicle.sendHeartbeat());
    QTRY_VERIFY(cloud.receivedDatagrams().count() >= 2);

    const QJsonDocument doc = QJsonDocument::fromJson(cloud.receivedDatagrams().first());
    QVERIFY(doc.isObject());
    QCOMPARE(doc.object().value(QStringLiteral("command")).toString(), QStringLiteral("status"));
    const QJsonObject data = doc.object().value(QStringLiteral("data")).toObject();
    QCOMPARE(data.value(QStringLiteral("device")).toString(), QStringLiteral("vehicle"));
    QCOMPARE(data.value(QStringLiteral("state")).toString(), QStringLiteral("armed"));
    QCOMPARE(data.value(QStringLiteral("uavSysID")).toInt(), 7);
    for (const char* key : { "flyTime", "voltage1", "gps1Satellite", "gps2Lock", "elevation", "sdcardRemain" }) {
        QVERIFY2(data.contains(QLatin1String(key)), key);
    }
    // The vehicle's own frames are not forwarded in "Json" mode.
    QVERIFY(cloud.receivedMessages().isEmpty());
}

void AutoConnectTest::forwardingNeedsVehicleAndTarget()
{
    AutoFixture f;
    AppSettings* app = f.settings.app();
    app->forwardMavlink()->setRawValue(true);

    // No host and port 0: nothing to forward to.
    f.linkManager.runPass();
    QVERIFY(!f.linkManager.forwardingLink());
    QCOMPARE(forwardingConfigurationCount(f.linkManager), 0);

    // A port alone is enough, but only while a vehicle is active.
    app->forwardMavlinkPort()->setRawValue(QString::number(freeUdpPort()));
    f.linkManager.vehicleActive = false;
    f.linkManager.runPass();
    QVERIFY(!f.linkManager.forwardingLink());
    f.linkManager.vehicleActive = true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^UDP: Could not resolve host:")));
    f.linkManager.runPass();
    QVERIFY(f.linkManager.forwardingLink());
}

void AutoConnectTest::failedForwardingDoesNotPileUp()
{
    quint16 closedPort = 0;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        closedPort = server.serverPort();
    }

    AutoFixture f;
    AppSettings* app = f.settings.app();
    app->forwardMavlink()->setRawValue(true);
    app->forwardPortType()->setRawValue(1);   // "TCP"
    app->forwardMavlinkHostName()->setRawValue(QStringLiteral("127.0.0.1"));
    app->forwardMavlinkPort()->setRawValue(QString::number(closedPort));

    for (int pass = 0; pass < 3; pass++) {
        f.linkManager.runPass();
        QVERIFY(!f.linkManager.forwardingLink());
        QVERIFY(forwardingConfigurationCount(f.linkManager) <= 1);
    }
    QCOMPARE(f.linkManager.linkConfigurations()->count(), f.linkManager.configurations().count());

    // Once the peer listens, the next pass connects with one configuration.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, closedPort));
    f.linkManager.runPass();
    QVERIFY(f.linkManager.forwardingLink());
    QCOMPARE(forwardingConfigurationCount(f.linkManager), 1);
}

void AutoConnectTest::nmeaOverUdpMovesStationPosition()
{
    AutoFixture f;
    VntPositionManager positionManager(nullptr, nullptr);
    f.linkManager.setPositionManager(&positionManager);
    const quint16 port = freeUdpPort();
    f.settings.autoConnect()->autoConnectNmeaPort()->setRawValue(QStringLiteral("UDP Port"));
    f.settings.autoConnect()->nmeaUdpPort()->setRawValue(port);

    f.linkManager.runPass();
    QVERIFY(!positionManager.gcsPosition().isValid());

    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("hhmmss.zzz")).left(9);
    const QString date = QDateTime::currentDateTimeUtc().toString(QStringLiteral("ddMMyy"));
    auto sentence = [](const QString& body) {
        quint8 checksum = 0;
        for (const QChar c : body) {
            checksum ^= static_cast<quint8>(c.toLatin1());
        }
        return QStringLiteral("$%1*%2\r\n").arg(body).arg(checksum, 2, 16, QLatin1Char('0')).toUpper().toLatin1();
    };
    const QByteArray rmc = sentence(QStringLiteral("GPRMC,%1,A,4807.038,N,01131.000,E,000.0,000.0,%2,,,A").arg(time, date));
    const QByteArray gga = sentence(QStringLiteral("GPGGA,%1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,").arg(time));

    QUdpSocket sender;
    QTRY_VERIFY([&]() {
        sender.writeDatagram(rmc + gga, QHostAddress(QHostAddress::LocalHost), port);
        QTest::qWait(50);
        return positionManager.gcsPosition().isValid();
    }());
    QCOMPARE(qRound(positionManager.gcsPosition().latitude() * 1000), qRound((48.0 + 7.038 / 60.0) * 1000));
    QCOMPARE(qRound(positionManager.gcsPosition().longitude() * 1000), qRound((11.0 + 31.0 / 60.0) * 1000));

    // Another port is bound at the next pass.
    const quint16 otherPort = freeUdpPort();
    f.settings.autoConnect()->nmeaUdpPort()->setRawValue(otherPort);
    f.linkManager.runPass();
    QUdpSocket probe;
    QVERIFY(!probe.bind(QHostAddress(QHostAddress::AnyIPv4), otherPort, QAbstractSocket::DontShareAddress));
}

void AutoConnectTest::recognisedBoardIsConnected()
{
    PseudoTerminal pty;
    QVERIFY(pty.open());

    AutoFixture f;
    LinkManager::SerialPortEntry port;
    port.systemLocation       = pty.slaveName();
    port.portName             = pty.slaveName().section(QLatin1Char('/'), -1);
    port.description          = QStringLiteral("PX4 FMU v2.x");
    port.hasVendorIdentifier  = true;
    port.vendorIdentifier     = 9900;
    port.hasProductIdentifier = true;
    port.productIdentifier    = 17;
    f.linkManager.ports = { port };

    // About six seconds of passes before the board is acted on.
    for (int pass = 1; pass <= 6; pass++) {
        f.linkManager.runPass();
        QVERIFY2(f.linkManager.links().isEmpty(), qPrintable(QString::number(pass)));
    }
    f.linkManager.runPass();
    QCOMPARE(f.linkManager.links().count(), 1);
    SharedLinkInterfacePtr link = f.linkManager.links().first();
    QVERIFY(link->isConnected());
    auto config = qobject_cast<SerialConfiguration*>(link->configuration().get());
    QVERIFY(config);
    QCOMPARE(config->name(), QStringLiteral("PX4 FMU V2 on %1 (AutoConnect)").arg(port.portName));
    QCOMPARE(config->portName(), pty.slaveName());
    QVERIFY(config->isDynamic());
    QVERIFY(config->usbDirect());
    QVERIFY(f.linkManager.configurations().contains(link->configuration()));

    // It talks.
    QSignalSpy heartbeats(&f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    SimulatedVehicle vehicle(2, 1);
    vehicle.attach(&pty);
    QVERIFY(vehicle.sendHeartbeat());
    QTRY_COMPARE(heartbeats.count(), 1);

    // A port in use is skipped, not connected twice.
    for (int pass = 0; pass < 8; pass++) {
        f.linkManager.runPass();
    }
    QCOMPARE(f.linkManager.links().count(), 1);
    QCOMPARE(f.linkManager.configurations().count(), 1);
}

void AutoConnectTest::boardInBootloaderWaits()
{
    PseudoTerminal pty;
    QVERIFY(pty.open());

    AutoFixture f;
    LinkManager::SerialPortEntry port;
    port.systemLocation       = pty.slaveName();
    port.portName             = pty.slaveName().section(QLatin1Char('/'), -1);
    port.description          = QStringLiteral("PX4 BL FMU v2.x");
    port.hasVendorIdentifier  = true;
    port.vendorIdentifier     = 9900;
    port.hasProductIdentifier = true;
    port.productIdentifier    = 17;
    f.linkManager.ports = { port };

    // A connectable board in its bootloader is left alone however long it stays there.
    for (int pass = 0; pass < 10; pass++) {
        f.linkManager.runPass();
    }
    QVERIFY(f.linkManager.links().isEmpty());
    QVERIFY(f.linkManager.configurations().isEmpty());

    // The passes in the bootloader did not count: once it has left it, the
    // board waits its full six seconds like a newly seen port.
    f.linkManager.ports.first().description = QStringLiteral("PX4 FMU v2.x");
    for (int pass = 1; pass <= 6; pass++) {
        f.linkManager.runPass();
        QVERIFY2(f.linkManager.links().isEmpty(), qPrintable(QString::number(pass)));
    }
    f.linkManager.runPass();
    QCOMPARE(f.linkManager.links().count(), 1);
}

void AutoConnectTest::watchedDeviceFolderIsListedOnlyAfterItChanges()
{
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    auto makeNode = [&dev](const QString& name) {
        QFile node(dev.filePath(name));
        return node.open(QIODevice::WriteOnly);
    };
    QVERIFY(makeNode(QStringLiteral("ttyS0")));

    AutoFixture f;
    f.linkManager.usePortCache = true;
    VntSerialPortCache& cache = f.linkManager.serialPortCache();
    int enumerations = 0;
    int listings     = 0;
    QList<VntSerialPortEntry> present;
    cache.setSources([&]() { enumerations++; return present; },
                     [&]() { listings++; return VntSerialPortCache::deviceNodeFingerprint(dev.path()); },
                     dev.path());

    // The first pass and the settling passes list the folder; then an idle
    // station reads nothing at all, pass after pass.
    const int settled = 1 + VntSerialPortCache::settlePolls;
    for (int pass = 0; pass < 10; pass++) {
        f.linkManager.runPass();
    }
    QVERIFY(cache.watching());
    QCOMPARE(listings, settled);
    QCOMPARE(enumerations, settled);
    auto idlePasses = [&f]() {
        for (int pass = 0; pass < 10; pass++) {
            QCoreApplication::processEvents();
            f.linkManager.runPass();
        }
    };
    idlePasses();
    QCOMPARE(listings, settled);

    // Another kind of node comes: the folder is listed on its event (the
    // platform may report one change as several events), nothing enumerated,
    // and once the events are in, nothing is read again.
    QVERIFY(makeNode(QStringLiteral("random")));
    QTRY_VERIFY((f.linkManager.runPass(), listings > settled));
    QTest::qWait(100);
    idlePasses();
    const int listed = listings;
    idlePasses();
    QCOMPARE(listings, listed);
    QCOMPARE(enumerations, settled);

    // A board is plugged in: its event brings the enumeration and the
    // settling passes, and the pass that saw it has the board.
    VntSerialPortEntry board;
    board.systemLocation = dev.filePath(QStringLiteral("ttyACM0"));
    board.portName       = QStringLiteral("ttyACM0");
    present = { board };
    QVERIFY(makeNode(QStringLiteral("ttyACM0")));
    QTRY_VERIFY((f.linkManager.runPass(), enumerations > settled));
    QCOMPARE(cache.ports().count(), 1);
    for (int pass = 0; pass < 10; pass++) {
        f.linkManager.runPass();
    }
    QCOMPARE(enumerations, settled + 1 + VntSerialPortCache::settlePolls);

    // A folder that cannot be watched is listed on every pass.
    cache.setSources([&]() { enumerations++; return present; },
                     [&]() { listings++; return VntSerialPortCache::deviceNodeFingerprint(dev.path()); },
                     dev.filePath(QStringLiteral("missing")));
    listings = 0;
    for (int pass = 0; pass < 10; pass++) {
        f.linkManager.runPass();
    }
    QVERIFY(!cache.watching());
    QCOMPARE(listings, 10);
}

void AutoConnectTest::serialPortsEnumeratedOnlyWhenDevicesChange()
{
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    auto makeNode = [&dev](const QString& name) {
        QFile node(dev.filePath(name));
        return node.open(QIODevice::WriteOnly);
    };
    QVERIFY(makeNode(QStringLiteral("ttyS0")) && makeNode(QStringLiteral("null")));

    AutoFixture f;
    f.linkManager.usePortCache = true;
    int enumerations = 0;
    QList<VntSerialPortEntry> present;
    f.linkManager.serialPortCache().setSources(
        [&]() { enumerations++; return present; },
        [&]() { return VntSerialPortCache::deviceNodeFingerprint(dev.path()); });

    // Enumerated at the first pass and while a change settles, then not while
    // the device nodes stay as they are, whatever else changes in the folder.
    for (int pass = 0; pass < 10; pass++) {
        f.linkManager.runPass();
    }
    const int settled = 1 + VntSerialPortCache::settlePolls;
    QCOMPARE(enumerations, settled);
    QVERIFY(makeNode(QStringLiteral("random")));
    for (int pass = 0; pass < 5; pass++) {
        f.linkManager.runPass();
    }
    QCOMPARE(enumerations, settled);

    // A board is plugged in: enumerated at once and on the settling passes.
    VntSerialPortEntry board;
    board.systemLocation = dev.filePath(QStringLiteral("ttyACM0"));
    board.portName       = QStringLiteral("ttyACM0");
    board.description    = QStringLiteral("PX4 BL FMU v2.x");
    present = { board };
    QVERIFY(makeNode(QStringLiteral("ttyACM0")));
    f.linkManager.runPass();
    QCOMPARE(enumerations, settled + 1);
    QCOMPARE(f.linkManager.serialPortCache().ports().first().description, board.description);
    for (int pass = 0; pass < 10; pass++) {
        f.linkManager.runPass();
    }
    // The pass that saw the change and the settling polls (the ports() call
    // above is one of them).
    QCOMPARE(enumerations, settled + 1 + VntSerialPortCache::settlePolls);

    // The board leaves its bootloader: its node is made again under the same
    // name (a new inode), which is a change too.
    present.first().description = QStringLiteral("PX4 FMU v2.x");
    QVERIFY(makeNode(QStringLiteral("next")));
    QVERIFY(QFile::remove(dev.filePath(QStringLiteral("ttyACM0"))));
    QVERIFY(QFile::rename(dev.filePath(QStringLiteral("next")), dev.filePath(QStringLiteral("ttyACM0"))));
    f.linkManager.runPass();
    QCOMPARE(enumerations, settled + 2 + VntSerialPortCache::settlePolls);

    // Where the device set cannot be observed, every pass enumerates.
    f.linkManager.serialPortCache().setSources([&]() { enumerations++; return present; },
                                               []() { return std::nullopt; });
    enumerations = 0;
    for (int pass = 0; pass < 3; pass++) {
        f.linkManager.runPass();
    }
    QCOMPARE(enumerations, 3);
}

void AutoConnectTest::udpListenLinkHearsVehicle()
{
    AutoFixture f;
    f.linkManager.vehicleActive = false;
    AutoConnectSettings* settings = f.settings.autoConnect();
    settings->autoConnectUDP()->setRawValue(true);
    const quint16 port = freeUdpPort();
    settings->udpListenPort()->setRawValue(port);

    QSignalSpy heartbeats(&f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    f.linkManager.runPass();
    SharedLinkConfigurationPtr config = f.linkManager.autoConnectUdpConfiguration();
    QVERIFY(config);
    QVERIFY(config->isDynamic());
    QTRY_VERIFY(config->link() && config->link()->isConnected());
    QCOMPARE(f.boundPort(f.linkManager.links().first()), port);

    // A vehicle that simply sends to the port is heard.
    SimulatedVehicle vehicle(3, 1);
    QVERIFY(vehicle.bind());
    vehicle.setStation(port);
    QVERIFY(vehicle.sendHeartbeat());
    QTRY_COMPARE(heartbeats.count(), 1);
    QCOMPARE(heartbeats.first()[1].toInt(), 3);

    // Kept as it is by the next passes, and never saved with the user's links.
    LinkInterface* link = config->link();
    f.linkManager.runPass();
    QCOMPARE(f.linkManager.autoConnectUdpConfiguration(), config);
    QCOMPARE(config->link(), link);
    f.linkManager.saveLinkConfigurationList();
    QCOMPARE(QSettings().value(QStringLiteral("LinkConfigurations/count")).toInt(), 0);

    // A link its vehicle let go of listens again at the next pass.
    link->disconnect();
    QVERIFY(!config->link());
    f.linkManager.runPass();
    QTRY_VERIFY(config->link() && config->link()->isConnected());
    QVERIFY(vehicle.sendHeartbeat());
    QTRY_COMPARE(heartbeats.count(), 2);

    // Another port moves it.
    const quint16 otherPort = freeUdpPort();
    settings->udpListenPort()->setRawValue(otherPort);
    f.linkManager.runPass();
    QVERIFY(!f.linkManager.configurations().contains(config));
    config = f.linkManager.autoConnectUdpConfiguration();
    QVERIFY(config);
    QTRY_VERIFY(config->link() && config->link()->isConnected());
    QCOMPARE(f.linkManager.links().count(), 1);
    vehicle.setStation(otherPort);
    QVERIFY(vehicle.sendHeartbeat());
    QTRY_COMPARE(heartbeats.count(), 3);

    // Turned off, it goes.
    settings->autoConnectUDP()->setRawValue(false);
    f.linkManager.runPass();
    QVERIFY(!f.linkManager.autoConnectUdpConfiguration());
    QVERIFY(f.linkManager.links().isEmpty());
    QVERIFY(f.linkManager.configurations().isEmpty());
    QCOMPARE(f.linkManager.linkConfigurations()->count(), 0);
}

void AutoConnectTest::udpListenPortInUseIsNotRetried()
{
    // Another program holds the port exclusively.
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QAbstractSocket::DontShareAddress));

    AutoFixture f;
    AutoConnectSettings* settings = f.settings.autoConnect();
    settings->autoConnectUDP()->setRawValue(true);
    settings->udpListenPort()->setRawValue(holder.localPort());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("bind failed on port")));
    f.linkManager.runPass();
    SharedLinkConfigurationPtr config = f.linkManager.autoConnectUdpConfiguration();
    QVERIFY(config);
    QTRY_VERIFY(!config->link());

    // Given up until the setting changes: no link is even made.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("UDP auto-connect cannot listen on port")));
    for (int pass = 0; pass < 3; pass++) {
        f.linkManager.runPass();
        QVERIFY(f.linkManager.links().isEmpty());
        QTest::qWait(20);
    }
    QVERIFY(!f.linkManager.autoConnectUdpConfiguration());
    QVERIFY(f.linkManager.configurations().isEmpty());

    const quint16 freePort = freeUdpPort();
    settings->udpListenPort()->setRawValue(freePort);
    f.linkManager.runPass();
    QVERIFY(f.linkManager.autoConnectUdpConfiguration());
    QTRY_VERIFY(f.linkManager.autoConnectUdpConfiguration()->link()
                && f.linkManager.autoConnectUdpConfiguration()->link()->isConnected());
}

void AutoConnectTest::userLinkOnListenPortServes()
{
    AutoFixture f;
    const quint16 port = freeUdpPort();
    SharedLinkInterfacePtr userLink = f.connectLink(f.udpConfiguration(QStringLiteral("mine"), port));
    QVERIFY(userLink);

    AutoConnectSettings* settings = f.settings.autoConnect();
    settings->autoConnectUDP()->setRawValue(true);
    settings->udpListenPort()->setRawValue(port);
    f.linkManager.runPass();
    QVERIFY(!f.linkManager.autoConnectUdpConfiguration());
    QCOMPARE(f.linkManager.links().count(), 1);

    // Once the user's link is gone, the pass listens itself.
    userLink->disconnect();
    f.linkManager.runPass();
    QVERIFY(f.linkManager.autoConnectUdpConfiguration());
}

QTEST_MAIN(AutoConnectTest)
#include "AutoConnectTest.moc"
