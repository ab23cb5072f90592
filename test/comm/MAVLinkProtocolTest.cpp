#include "CommTestFixture.h"
#include "SimulatedVehicle.h"

#include "MavlinkCodec.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr uint32_t systemTimeId  = 2;    // SYSTEM_TIME, counted by the loss window
constexpr uint32_t radioStatusId = 109;  // RADIO_STATUS, not counted
constexpr uint32_t highLatencyId = 234;

// The forwarding paths serve only while a vehicle is active; this handler
// pretends one is.
class ActiveVehicleProtocol : public MAVLinkProtocol
{
public:
    using MAVLinkProtocol::MAVLinkProtocol;
    bool vehicleActive = true;

protected:
    bool _hasActiveVehicle() const override { return vehicleActive; }
};

} // namespace

class MAVLinkProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void heartbeatReachesProtocol();
    void highLatencyAnnouncesGenericVehicle();
    void badChecksumThenGoodFrame();
    void firstFrameSelectsVersion_data();
    void firstFrameSelectsVersion();
    void lossCounting_data();
    void lossCounting();
    void reusedChannelStartsWithoutLoss();
    void statusEvery32Messages();
    void cloudRelayOnlyFromForwardingPeer();
    void forwardsFramesToForwardingLink();
    void settingsLoad_data();
    void settingsLoad();
};

void MAVLinkProtocolTest::initTestCase()
{
    initCommTestCase("MAVLinkProtocolTest");
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    qRegisterMetaType<uint64_t>("uint64_t");
}

void MAVLinkProtocolTest::init()
{
    clearSettings();
}

void MAVLinkProtocolTest::heartbeatReachesProtocol()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);

    QSignalSpy heartbeats(&f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

    SimulatedVehicle vehicle(7, 1);
    vehicle.setAutopilot(12);
    vehicle.setVehicleType(2);
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));
    vehicle.startHeartbeats(20);

    QTRY_VERIFY(heartbeats.count() >= 1);
    const QList<QVariant> args = heartbeats.first();
    QCOMPARE(args[0].value<LinkInterface*>(), link.get());
    QCOMPARE(args[1].toInt(), 7);
    QCOMPARE(args[2].toInt(), 1);
    QCOMPARE(args[3].toInt(), 12);
    QCOMPARE(args[4].toInt(), 2);
    QVERIFY(messages.count() >= 1);
    const mavlink_message_t message = messages.first()[1].value<mavlink_message_t>();
    QCOMPARE(int(message.msgid), 0);
    QCOMPARE(int(message.sysid), 7);
    QVERIFY(link->decodedFirstMavlinkPacket());
}

void MAVLinkProtocolTest::highLatencyAnnouncesGenericVehicle()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    QSignalSpy heartbeats(&f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);

    SimulatedVehicle vehicle(3, 1);
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));
    QVERIFY(vehicle.send(vehicle.frame(highLatencyId, QByteArray(40, '\x01'))));

    QTRY_COMPARE(heartbeats.count(), 1);
    QCOMPARE(heartbeats.first()[1].toInt(), 3);
    QCOMPARE(heartbeats.first()[3].toInt(), 0);
    QCOMPARE(heartbeats.first()[4].toInt(), 0);
}

void MAVLinkProtocolTest::badChecksumThenGoodFrame()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

    SimulatedVehicle vehicle;
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));

    QByteArray bad = vehicle.heartbeatFrame();
    bad[bad.size() - 1] = static_cast<char>(bad.at(bad.size() - 1) ^ 0x5A);
    const QByteArray good = vehicle.frame(systemTimeId, QByteArray(12, '\x07'));
    QVERIFY(vehicle.send(bad + good));

    QTRY_COMPARE(messages.count(), 1);
    QTest::qWait(50);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(int(messages.first()[1].value<mavlink_message_t>().msgid), int(systemTimeId));
    QVERIFY(mavlink_get_channel_status(link->mavlinkChannel())->parse_error >= 1);
}

void MAVLinkProtocolTest::firstFrameSelectsVersion_data()
{
    QTest::addColumn<int>("firstFrameVersion");
    QTest::addColumn<unsigned>("expectedVersion");
    QTest::addColumn<unsigned>("expectedChannelVersion");

    QTest::newRow("MAVLink 1 keeps MAVLink 1") << 1 << 100u << 1u;
    QTest::newRow("MAVLink 2 switches every link") << 2 << 200u << 2u;
}

void MAVLinkProtocolTest::firstFrameSelectsVersion()
{
    QFETCH(int, firstFrameVersion);
    QFETCH(unsigned, expectedVersion);
    QFETCH(unsigned, expectedChannelVersion);

    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("vehicle")));
    SharedLinkInterfacePtr other = f.connectLink(f.udpConfiguration(QStringLiteral("other")));
    QVERIFY(link && other);
    QCOMPARE(f.protocol.getCurrentVersion(), 100u);
    QCOMPARE(mavlink_get_proto_version(link->mavlinkChannel()), 1u);

    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);
    SimulatedVehicle vehicle;
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));
    vehicle.setMavlinkVersion(firstFrameVersion);
    QVERIFY(vehicle.sendHeartbeat());
    QTRY_COMPARE(messages.count(), 1);

    QCOMPARE(f.protocol.getCurrentVersion(), expectedVersion);
    QCOMPARE(mavlink_get_proto_version(link->mavlinkChannel()), expectedChannelVersion);
    QCOMPARE(mavlink_get_proto_version(other->mavlinkChannel()), expectedChannelVersion);

    if (firstFrameVersion == 1) {
        // Only a link's first frame decides: a later MAVLink 2 frame changes nothing.
        vehicle.setMavlinkVersion(2);
        QVERIFY(vehicle.sendHeartbeat());
        QTRY_COMPARE(messages.count(), 2);
        QCOMPARE(f.protocol.getCurrentVersion(), 100u);
        QCOMPARE(mavlink_get_proto_version(link->mavlinkChannel()), 1u);
    }
}

void MAVLinkProtocolTest::lossCounting_data()
{
    QTest::addColumn<QList<int>>("sequences");
    QTest::addColumn<int>("expectedLost");
    QTest::addColumn<float>("expectedPercent");

    // A fresh channel counts only the slots seen since its reset.
    QTest::newRow("fresh channel, first at 5") << QList<int>{ 5 } << 0 << 0.0f;
    QTest::newRow("fresh channel, first at 200") << QList<int>{ 200, 201 } << 0 << 0.0f;
    QTest::newRow("one missing") << QList<int>{ 250, 251, 253 } << 1 << 25.0f;
    QTest::newRow("wrap without gap") << QList<int>{ 254, 255, 0 } << 0 << 0.0f;
    QTest::newRow("wrap with gap") << QList<int>{ 253, 254, 0 } << 1 << 25.0f;
    QTest::newRow("backwards is a long gap") << QList<int>{ 0, 255 } << 254 << float(100.0 - 2 * 100.0 / 256);
    QTest::newRow("radio status not counted") << QList<int>{ 10, -40, 12 } << 1 << float(100.0 - 2 * 100.0 / 3);
}

void MAVLinkProtocolTest::lossCounting()
{
    QFETCH(QList<int>, sequences);
    QFETCH(int, expectedLost);
    QFETCH(float, expectedPercent);

    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

    SimulatedVehicle vehicle;
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));

    // A negative entry is a RADIO_STATUS with that sequence number negated:
    // it carries a sequence number that must not enter the window.
    for (int sequence : sequences) {
        vehicle.setNextSequence(static_cast<uint8_t>(qAbs(sequence)));
        const QByteArray frame = sequence < 0 ? vehicle.frame(radioStatusId, QByteArray(9, '\x01'))
                                              : vehicle.frame(systemTimeId, QByteArray(12, '\x01'));
        QVERIFY(vehicle.send(frame));
    }
    QTRY_COMPARE(messages.count(), sequences.count());

    const uint8_t channel = link->mavlinkChannel();
    QCOMPARE(f.protocol.lostCount(channel), uint64_t(expectedLost));
    QCOMPARE(f.protocol.receivedCount(channel), uint64_t(sequences.count()));
    QVERIFY2(qAbs(f.protocol.lossPercent(channel) - expectedPercent) < 0.001f,
             qPrintable(QString::number(f.protocol.lossPercent(channel))));
}

void MAVLinkProtocolTest::reusedChannelStartsWithoutLoss()
{
    CommFixture<> f;
    SharedLinkConfigurationPtr config = f.udpConfiguration(QStringLiteral("udp"));
    SharedLinkInterfacePtr first = f.connectLink(config);
    QVERIFY(first);
    const uint8_t channel = first->mavlinkChannel();
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

    SimulatedVehicle vehicle;
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(first));
    vehicle.setNextSequence(0);
    QVERIFY(vehicle.send(vehicle.frame(systemTimeId, QByteArray(12, '\x01'))));
    vehicle.setNextSequence(100);
    QVERIFY(vehicle.send(vehicle.frame(systemTimeId, QByteArray(12, '\x01'))));
    QTRY_COMPARE(messages.count(), 2);
    QVERIFY(f.protocol.lossPercent(channel) > 90.0f);

    first->disconnect();
    first.reset();

    // The next link gets the same channel and none of the old link's history.
    SharedLinkInterfacePtr second = f.connectLink(config);
    QVERIFY(second);
    QCOMPARE(second->mavlinkChannel(), channel);
    QCOMPARE(f.protocol.lossPercent(channel), 0.0f);
    vehicle.setStation(f.boundPort(second));
    vehicle.setNextSequence(37);
    QVERIFY(vehicle.send(vehicle.frame(systemTimeId, QByteArray(12, '\x01'))));
    QTRY_COMPARE(messages.count(), 3);
    QCOMPARE(f.protocol.lossPercent(channel), 0.0f);
    QCOMPARE(f.protocol.lostCount(channel), uint64_t(0));
}

void MAVLinkProtocolTest::statusEvery32Messages()
{
    CommFixture<> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);
    QSignalSpy status(&f.protocol, &MAVLinkProtocol::mavlinkMessageStatus);
    QSignalSpy messages(&f.protocol, &MAVLinkProtocol::messageReceived);

    SimulatedVehicle vehicle(9, 1);
    QVERIFY(vehicle.bind());
    vehicle.setStation(f.boundPort(link));
    for (int i = 0; i < 31; i++) {
        QVERIFY(vehicle.send(vehicle.frame(systemTimeId, QByteArray(12, '\x01'))));
    }
    QTRY_COMPARE(messages.count(), 31);
    QCOMPARE(status.count(), 0);
    QVERIFY(vehicle.send(vehicle.frame(systemTimeId, QByteArray(12, '\x01'))));
    QTRY_COMPARE(status.count(), 1);
    QCOMPARE(status.first()[0].toInt(), 9);
    QCOMPARE(status.first()[1].value<uint64_t>(), uint64_t(0));
    QCOMPARE(status.first()[2].value<uint64_t>(), uint64_t(32));
}

void MAVLinkProtocolTest::cloudRelayOnlyFromForwardingPeer()
{
    SimulatedVehicle cloud, stranger, vehicle;
    QVERIFY(cloud.bind() && stranger.bind() && vehicle.bind());

    CommFixture<ActiveVehicleProtocol> f;
    f.settings.app()->cloudToVehicle()->setRawValue(true);
    // The vehicle link knows its vehicle as a target.
    SharedLinkConfigurationPtr vehicleConfig = f.udpConfiguration(QStringLiteral("vehicle"));
    qobject_cast<UDPConfiguration*>(vehicleConfig.get())->addHost(QStringLiteral("127.0.0.1"), vehicle.localPort());
    SharedLinkInterfacePtr vehicleLink = f.connectLink(vehicleConfig);
    // The forwarding link targets the cloud peer.
    SharedLinkConfigurationPtr forwardConfig = f.udpConfiguration(QString::fromLatin1(LinkManager::forwardingLinkName));
    forwardConfig->setDynamic(true);
    qobject_cast<UDPConfiguration*>(forwardConfig.get())->addHost(QStringLiteral("127.0.0.1"), cloud.localPort());
    SharedLinkInterfacePtr forwardLink = f.connectLink(forwardConfig);
    QVERIFY(vehicleLink && forwardLink);
    QCOMPARE(f.linkManager.forwardingLink(), forwardLink);
    // Setting up the forwarding link selects MAVLink 2.
    QCOMPARE(f.protocol.getCurrentVersion(), 200u);

    cloud.setStation(f.boundPort(forwardLink));
    stranger.setStation(f.boundPort(forwardLink));

    QVERIFY(stranger.send("from stranger"));
    QTest::qWait(100);
    QVERIFY(vehicle.receivedDatagrams().isEmpty());

    QVERIFY(cloud.send("from cloud"));
    QTRY_COMPARE(vehicle.receivedDatagrams().count(), 1);
    QCOMPARE(vehicle.receivedDatagrams().first(), QByteArray("from cloud"));

    // Nothing is relayed without an active vehicle, nor with the setting off.
    f.protocol.vehicleActive = false;
    QVERIFY(cloud.send("no vehicle"));
    QTest::qWait(100);
    f.protocol.vehicleActive = true;
    f.settings.app()->cloudToVehicle()->setRawValue(false);
    QVERIFY(cloud.send("setting off"));
    QTest::qWait(100);
    QCOMPARE(vehicle.receivedDatagrams().count(), 1);
}

void MAVLinkProtocolTest::forwardsFramesToForwardingLink()
{
    SimulatedVehicle cloud, vehicle(4, 1);
    QVERIFY(cloud.bind() && vehicle.bind());

    CommFixture<> f;
    f.settings.app()->forwardMavlink()->setRawValue(true);
    SharedLinkInterfacePtr vehicleLink = f.connectLink(f.udpConfiguration(QStringLiteral("vehicle")));
    SharedLinkConfigurationPtr forwardConfig = f.udpConfiguration(QString::fromLatin1(LinkManager::forwardingLinkName));
    qobject_cast<UDPConfiguration*>(forwardConfig.get())->addHost(QStringLiteral("127.0.0.1"), cloud.localPort());
    SharedLinkInterfacePtr forwardLink = f.connectLink(forwardConfig);
    QVERIFY(vehicleLink && forwardLink);

    vehicle.setStation(f.boundPort(vehicleLink));
    const QByteArray heartbeat = vehicle.heartbeatFrame();
    QVERIFY(vehicle.send(heartbeat));

    QTRY_COMPARE(cloud.receivedMessages().count(), 1);
    QCOMPARE(cloud.receivedDatagrams().first(), heartbeat);
}

void MAVLinkProtocolTest::settingsLoad_data()
{
    QTest::addColumn<QVariant>("storedId");
    QTest::addColumn<int>("expectedId");
    QTest::addColumn<bool>("versionCheck");

    QTest::newRow("nothing stored") << QVariant() << 255 << true;
    QTest::newRow("valid id") << QVariant(42) << 42 << false;
    QTest::newRow("zero ignored") << QVariant(0) << 255 << true;
    QTest::newRow("too large ignored") << QVariant(256) << 255 << false;
    QTest::newRow("text ignored") << QVariant(QStringLiteral("abc")) << 255 << true;
}

void MAVLinkProtocolTest::settingsLoad()
{
    QFETCH(QVariant, storedId);
    QFETCH(int, expectedId);
    QFETCH(bool, versionCheck);

    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("Vnt_MAVLINK_PROTOCOL"));
        if (storedId.isValid()) {
            settings.setValue(QStringLiteral("GCS_SYSTEM_ID"), storedId);
        }
        settings.setValue(QStringLiteral("VERSION_CHECK_ENABLED"), versionCheck);
    }

    {
        MAVLinkProtocol protocol(nullptr, nullptr);
        QSignalSpy versionCheckSpy(&protocol, &MAVLinkProtocol::versionCheckChanged);
        protocol.setToolbox(nullptr);
        QCOMPARE(protocol.getSystemId(), expectedId);
        QCOMPARE(protocol.versionCheckEnabled(), versionCheck);
        QCOMPARE(versionCheckSpy.count(), 1);
        QCOMPARE(versionCheckSpy.first()[0].toBool(), versionCheck);
        protocol.setSystemId(77);
    }

    // The destructor stores the current values.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("Vnt_MAVLINK_PROTOCOL/GCS_SYSTEM_ID")).toInt(), 77);
}

QTEST_MAIN(MAVLinkProtocolTest)
#include "MAVLinkProtocolTest.moc"
