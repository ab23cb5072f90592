#include "CommTestFixture.h"
#include "LogReplayLink.h"
#include "SerialLink.h"
#include "TCPLink.h"
#include "QmlObjectListModel.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

class LinkManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void configurationDefaultsAndSignals();
    void vehicleReferences();
    void saveSkipsDynamicConfigurations();
    void loadSkipsBadConfigurations();
    void fixUnnamed_data();
    void fixUnnamed();
    void channelExhaustionAndReuse();
    void bindFailureReleasesLink();
    void removeConfigurationDisconnects();
    void shutdownDoesNotHangOnVehicles();
    void everyKindSavesAndLoads();
    void unnamedKindsGetNames_data();
    void unnamedKindsGetNames();
};

namespace {

// A registry whose vehicle never goes away.
class StuckVehicleManager : public LinkManager
{
public:
    using LinkManager::LinkManager;

protected:
    int _vehicleCount() const override { return 1; }
};

} // namespace

void LinkManagerTest::initTestCase()
{
    initCommTestCase("LinkManagerTest");
}

void LinkManagerTest::init()
{
    clearSettings();
}

void LinkManagerTest::configurationDefaultsAndSignals()
{
    UDPConfiguration config(QStringLiteral("c"));
    QVERIFY(config.mavlinkStream());
    QVERIFY(!config.isDynamic());
    QVERIFY(!config.isAutoConnect());
    QVERIFY(!config.isHighLatency());
    QVERIFY(!config.videoStream());
    QVERIFY(!config.rtcmStream());
    QCOMPARE(config.localPort(), quint16(14550));

    // Setting the current value still signals.
    QSignalSpy spy(&config, &LinkConfiguration::MavlinkStreamChanged);
    config.setMavlinkStream(true);
    QCOMPARE(spy.count(), 1);

    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    UDPConfiguration unnamed{QString()};
}

void LinkManagerTest::vehicleReferences()
{
    CommFixture<> f;
    SharedLinkConfigurationPtr config = f.udpConfiguration(QStringLiteral("refs"));
    SharedLinkInterfacePtr link = f.connectLink(config);
    QVERIFY(link);

    QTest::ignoreMessage(QtWarningMsg, "removeVehicleReference called with no vehicle references");
    link->removeVehicleReference();
    QVERIFY(link->isConnected());

    // The last vehicle to let go disconnects the link, which then leaves the manager.
    link->addVehicleReference();
    link->removeVehicleReference();
    QVERIFY(!link->isConnected());
    QVERIFY(!f.linkManager.sharedLinkInterfacePointerForLink(link.get(), true));
    QCOMPARE(config->link(), nullptr);

    // A configuration whose link has been destroyed reports none.
    WeakLinkInterfacePtr weak = link;
    link.reset();
    QTRY_VERIFY(weak.expired());
    QCOMPARE(config->link(), nullptr);
}

void LinkManagerTest::saveSkipsDynamicConfigurations()
{
    {
        LinkManager manager(nullptr, nullptr);
        auto first = new UDPConfiguration(QStringLiteral("first"));
        first->setLocalPort(14560);
        first->addHost(QStringLiteral("192.168.1.5:14555"));
        first->addHost(QStringLiteral("10.0.0.1"));
        first->setAutoConnect(true);
        auto dynamic = new UDPConfiguration(QStringLiteral("dynamic"));
        dynamic->setDynamic(true);
        auto last = new UDPConfiguration(QStringLiteral("last"));
        last->setHighLatency(true);
        last->setMavlinkStream(false);
        last->setRtcmStream(true);
        manager._registerConfiguration(first);
        manager._registerConfiguration(dynamic);
        manager._registerConfiguration(last);
        manager.saveLinkConfigurationList();
    }

    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/count")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link0/name")).toString(), QStringLiteral("first"));
    QCOMPARE(settings.value(QStringLiteral("LinkConfigurations/Link1/name")).toString(), QStringLiteral("last"));
    QVERIFY(!settings.contains(QStringLiteral("LinkConfigurations/Link2/name")));

    // And back: same kinds, flags, ports and targets in the same order.
    LinkManager manager(nullptr, nullptr);
    manager.loadLinkConfigurationList();
    const QList<SharedLinkConfigurationPtr> configs = manager.configurations();
    QCOMPARE(configs.count(), 2);
    auto first = qobject_cast<UDPConfiguration*>(configs[0].get());
    QVERIFY(first);
    QCOMPARE(first->localPort(), quint16(14560));
    QCOMPARE(first->hostList(), QStringList({ QStringLiteral("192.168.1.5:14555"), QStringLiteral("10.0.0.1:14560") }));
    QVERIFY(first->isAutoConnect());
    QVERIFY(first->mavlinkStream());
    auto last = configs[1];
    QVERIFY(last->isHighLatency());
    QVERIFY(!last->mavlinkStream());
    QVERIFY(last->rtcmStream());
    QCOMPARE(manager.linkConfigurations()->count(), 2);
}

void LinkManagerTest::loadSkipsBadConfigurations()
{
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("LinkConfigurations"));
        settings.setValue(QStringLiteral("count"), 6);
        settings.setValue(QStringLiteral("Link0/name"), QStringLiteral("no type"));
        settings.setValue(QStringLiteral("Link1/type"), 4);
        settings.setValue(QStringLiteral("Link1/name"), QStringLiteral("bad type"));
        settings.setValue(QStringLiteral("Link2/type"), 1);
        settings.setValue(QStringLiteral("Link3/type"), 1);
        settings.setValue(QStringLiteral("Link3/name"), QString());
        settings.setValue(QStringLiteral("Link4/type"), 1);
        settings.setValue(QStringLiteral("Link4/name"), QStringLiteral("good"));
        settings.setValue(QStringLiteral("Link4/port"), 14600);
        settings.setValue(QStringLiteral("Link5/type"), 1);
        settings.setValue(QStringLiteral("Link5/name"), QStringLiteral("also good"));
        settings.setValue(QStringLiteral("Link5/mavlinkStream"), true);
        settings.endGroup();
    }

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Link Configuration \"LinkConfigurations/Link0\" has no type\\.$")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Link Configuration \"LinkConfigurations/Link1\" an invalid type:  TypeLast$")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Link Configuration \"LinkConfigurations/Link2\" has no name\\.$")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Link Configuration \"LinkConfigurations/Link3\" has an empty name\\.$")));

    LinkManager manager(nullptr, nullptr);
    manager.loadLinkConfigurationList();
    const QList<SharedLinkConfigurationPtr> configs = manager.configurations();
    QCOMPARE(configs.count(), 2);
    QCOMPARE(configs[0]->name(), QStringLiteral("good"));
    // A missing stream flag reads false, mavlinkStream included.
    QVERIFY(!configs[0]->mavlinkStream());
    QCOMPARE(qobject_cast<UDPConfiguration*>(configs[0].get())->localPort(), quint16(14600));
    QCOMPARE(configs[1]->name(), QStringLiteral("also good"));
    QVERIFY(configs[1]->mavlinkStream());
}

void LinkManagerTest::fixUnnamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unnamed") << QStringLiteral("Unnamed") << QStringLiteral("UDP Link on Port 14550");
    QTest::newRow("named") << QStringLiteral("My link") << QStringLiteral("My link");
}

void LinkManagerTest::fixUnnamed()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);

    LinkManager manager(nullptr, nullptr);
    LinkConfiguration* config = manager.createConfiguration(LinkConfiguration::TypeUdp, name);
    QVERIFY(config);
    QVERIFY(manager.configurations().isEmpty());
    QVERIFY(manager.endCreateConfiguration(config));
    QCOMPARE(config->name(), expected);
    QCOMPARE(QSettings().value(QStringLiteral("LinkConfigurations/Link0/name")).toString(), expected);

    // Editing works on a copy that replaces the original's fields when done.
    LinkConfiguration* copy = manager.startConfigurationEditing(config);
    QVERIFY(copy && copy != config);
    copy->setName(QStringLiteral("Edited"));
    qobject_cast<UDPConfiguration*>(copy)->addHost(QStringLiteral("127.0.0.1:15000"));
    QCOMPARE(config->name(), expected);
    manager.endConfigurationEditing(config, copy);
    QCOMPARE(config->name(), QStringLiteral("Edited"));
    QCOMPARE(qobject_cast<UDPConfiguration*>(config)->hostList(), QStringList(QStringLiteral("127.0.0.1:15000")));
}

void LinkManagerTest::channelExhaustionAndReuse()
{
    CommFixture<> f;
    QList<SharedLinkInterfacePtr> links;
    for (int i = 0; i < 15; i++) {
        SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("link %1").arg(i)));
        QVERIFY(link);
        QCOMPARE(int(link->mavlinkChannel()), i + 1);
        links.append(link);
    }

    QTest::ignoreMessage(QtWarningMsg, "allocateMavlinkChannel: all channels reserved!");
    QTest::ignoreMessage(QtWarningMsg, "_allocateMavlinkChannel failed");
    QTest::ignoreMessage(QtWarningMsg, "Link failed to setup mavlink channels");
    SharedLinkConfigurationPtr sixteenth = f.udpConfiguration(QStringLiteral("sixteenth"));
    QVERIFY(!f.linkManager.createConnectedLink(sixteenth));
    QCOMPARE(sixteenth->link(), nullptr);
    QCOMPARE(f.linkManager.links().count(), 15);

    // A freed channel is handed out again first.
    links[2]->disconnect();
    QVERIFY(!f.linkManager.sharedLinkInterfacePointerForLink(links[2].get(), true));
    SharedLinkInterfacePtr again = f.connectLink(sixteenth);
    QVERIFY(again);
    QCOMPARE(int(again->mavlinkChannel()), 3);
}

void LinkManagerTest::bindFailureReleasesLink()
{
    // Hold a port exclusively so that the link's bind must fail.
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QAbstractSocket::DontShareAddress));

    CommFixture<> f;
    SharedLinkConfigurationPtr config = f.udpConfiguration(QStringLiteral("busy"), holder.localPort());

    // Listen to the link as soon as it exists, before its thread binds.
    QStringList errors;
    QObject context;
    connect(config.get(), &LinkConfiguration::linkChanged, &context, [&]() {
        if (LinkInterface* created = config->link()) {
            connect(created, &LinkInterface::communicationError, &context,
                    [&errors](const QString& title, const QString& error) { errors << title << error; }, Qt::QueuedConnection);
        }
    });

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^bind failed on port")));
    QVERIFY(f.linkManager.createConnectedLink(config));
    LinkInterface* link = config->link();
    QVERIFY(link);
    const uint8_t channel = link->mavlinkChannel();

    // Reported, then unregistered with its channel given back.
    QTRY_VERIFY(!f.linkManager.sharedLinkInterfacePointerForLink(link, true));
    QCOMPARE(config->link(), nullptr);
    QVERIFY(f.linkManager.links().isEmpty());
    QTRY_COMPARE(errors.count(), 2);
    QCOMPARE(errors[0], QStringLiteral("UDP Link Error"));
    QVERIFY2(errors[1].startsWith(QStringLiteral("Error binding UDP port: ")), qPrintable(errors[1]));
    QVERIFY(errors[1].length() > QStringLiteral("Error binding UDP port: ").length());
    QCOMPARE(f.linkManager.allocateMavlinkChannel(), channel);
}

void LinkManagerTest::removeConfigurationDisconnects()
{
    CommFixture<> f;
    SharedLinkConfigurationPtr config = f.udpConfiguration(QStringLiteral("to remove"));
    SharedLinkInterfacePtr link = f.connectLink(config);
    QVERIFY(link);

    LinkConfiguration* raw = config.get();
    config.reset();
    f.linkManager.removeConfiguration(raw);
    QVERIFY(!link->isConnected());
    QVERIFY(f.linkManager.configurations().isEmpty());
    QVERIFY(f.linkManager.links().isEmpty());
    // The live link keeps its configuration alive.
    QCOMPARE(link->configuration()->name(), QStringLiteral("to remove"));
}

void LinkManagerTest::shutdownDoesNotHangOnVehicles()
{
    CommFixture<MAVLinkProtocol, StuckVehicleManager> f;
    SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("udp")));
    QVERIFY(link);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^shutdown: vehicles still present after")));
    QElapsedTimer timer;
    timer.start();
    f.linkManager.shutdown();
    QVERIFY(timer.elapsed() >= LinkManager::shutdownVehicleWaitMs - 100);
    QVERIFY(timer.elapsed() < LinkManager::shutdownVehicleWaitMs + 2000);
    QVERIFY(!link->isConnected());

    // Nothing lifts the suspension of a shutdown.
    QVERIFY(f.linkManager.connectionsSuspended());
    QCOMPARE(f.linkManager.connectionsSuspendedReason(), QStringLiteral("Shutdown"));
    f.linkManager.setConnectionsAllowed();
    QVERIFY(f.linkManager.connectionsSuspended());
}

void LinkManagerTest::everyKindSavesAndLoads()
{
    {
        LinkManager manager(nullptr, nullptr);
        auto serial = new SerialConfiguration(QStringLiteral("serial"));
        serial->setPortName(QStringLiteral("/dev/ttyACM3"));
        serial->setBaud(921600);
        auto tcp = new TCPConfiguration(QStringLiteral("tcp"));
        tcp->setHost(QStringLiteral("10.1.1.1"));
        tcp->setPort(5762);
        auto replay = new LogReplayLinkConfiguration(QStringLiteral("replay"));
        replay->setLogFilename(QStringLiteral("/logs/flight.tlog"));
        manager._registerConfiguration(serial);
        manager._registerConfiguration(tcp);
        manager._registerConfiguration(replay);
        manager.saveLinkConfigurationList();
    }

    LinkManager manager(nullptr, nullptr);
    manager.loadLinkConfigurationList();
    const QList<SharedLinkConfigurationPtr> configs = manager.configurations();
    QCOMPARE(configs.count(), 3);
    auto serial = qobject_cast<SerialConfiguration*>(configs[0].get());
    auto tcp    = qobject_cast<TCPConfiguration*>(configs[1].get());
    auto replay = qobject_cast<LogReplayLinkConfiguration*>(configs[2].get());
    QVERIFY(serial && tcp && replay);
    QCOMPARE(serial->portName(), QStringLiteral("/dev/ttyACM3"));
    QCOMPARE(serial->baud(), 921600);
    QCOMPARE(tcp->host(), QStringLiteral("10.1.1.1"));
    QCOMPARE(tcp->port(), quint16(5762));
    QCOMPARE(replay->logFilename(), QStringLiteral("/logs/flight.tlog"));
}

void LinkManagerTest::unnamedKindsGetNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("serial") << int(LinkConfiguration::TypeSerial) << QStringLiteral("Serial Device on COM4");
    QTest::newRow("tcp") << int(LinkConfiguration::TypeTcp) << QStringLiteral("TCP Link 10.2.3.4:8002");
    QTest::newRow("replay") << int(LinkConfiguration::TypeLogReplay) << QStringLiteral("Log Replay a.tlog");
}

void LinkManagerTest::unnamedKindsGetNames()
{
    QFETCH(int, type);
    QFETCH(QString, expected);

    LinkManager manager(nullptr, nullptr);
    LinkConfiguration* config = manager.createConfiguration(type, QStringLiteral("Unnamed"));
    QVERIFY(config);
    if (auto serial = qobject_cast<SerialConfiguration*>(config)) {
        serial->setPortName(QStringLiteral("\\\\.\\COM4"));
    } else if (auto tcp = qobject_cast<TCPConfiguration*>(config)) {
        tcp->setHost(QStringLiteral("10.2.3.4"));
    } else if (auto replay = qobject_cast<LogReplayLinkConfiguration*>(config)) {
        replay->setLogFilename(QStringLiteral("/logs/a.tlog"));
    }
    manager.endCreateConfiguration(config);
    QCOMPARE(config->name(), expected);
}

QTEST_MAIN(LinkManagerTest)
#include "LinkManagerTest.moc"
