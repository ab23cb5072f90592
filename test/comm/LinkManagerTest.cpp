/*
 * Tests the link manager from stored configurations to live links: what it saves and loads, how it
 * names configurations, how it hands out MAVLink channels, and how RTCM links start and end their
 * handler threads. Tests of the settings use a bare manager, while tests that connect links use
 * CommFixture, which wires a manager to a protocol handler. Links and handlers work on threads of
 * their own, so a result that arrives later is polled for with waits that keep the event loop
 * running. Peers are local: a simulated vehicle, a TCP server in the caster's place or a plain UDP
 * socket.
 */
#include "CommTestFixture.h"
#include "LogReplayLink.h"
#include "NTRIPHandler.h"
#include "RTCM3Parser.h"
#include "RTCMHandler.h"
#include "SerialLink.h"
#include "SimulatedVehicle.h"
#include "TCPLink.h"
#include "QmlObjectListModel.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_gps_rtcm_data.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <memory>

// Qt Test calls initTestCase() once, then init() before each test. A slot whose name ends in _data
// is no test itself: it fills the table for the slot it is named after, which then runs once per
// row.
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
    void tcpRtcmLinkRunsNtripClient();
    void udpRtcmLinkRunsFramingHandler();
    void rtcmLinkOpenFailureLeavesNoHandler_data();
    void rtcmLinkOpenFailureLeavesNoHandler();
    void rtcmHandlersStopWithManager_data();
    void rtcmHandlersStopWithManager();
};

namespace {

// A registry whose vehicle never goes away.
class StuckVehicleManager : public LinkManager
{
public:
    using LinkManager::LinkManager;

protected:
    // The count never drops to zero, so shutdown() has to run into its time limit.
    int _vehicleCount() const override { return 1; }
};

// A configuration that carries RTCM corrections only.
template<class Config>
Config* rtcmConfiguration(const QString& name)
{
    // The object has no owner until the caller passes it to _registerConfiguration(), which
    // returns the shared pointer to it.
    auto config = new Config(name);
    // Both flags need setting: a new UDPConfiguration, for one, has the MAVLink stream on and the
    // RTCM stream off.
    config->setMavlinkStream(false);
    config->setRtcmStream(true);
    return config;
}

TCPConfiguration* casterConfiguration(quint16 port)
{
    auto config = rtcmConfiguration<TCPConfiguration>(QStringLiteral("caster"));
    config->setHost(QStringLiteral("127.0.0.1"));
    config->setPort(port);
    // The mount point goes in here, not an address: the client's request becomes GET /MOUNT1,
    // while host and port above say where to connect.
    config->setNtripIpAddr(QStringLiteral("MOUNT1"));
    config->setNtripAccount(QStringLiteral("rover"));
    config->setNtripPassword(QStringLiteral("pw"));
    return config;
}

// Goes through the vehicle's received messages afresh on each call, so that a wait can poll it
// until the first correction is there.
QList<mavlink_gps_rtcm_data_t> rtcmMessages(const SimulatedVehicle& vehicle)
{
    QList<mavlink_gps_rtcm_data_t> messages;
    for (const mavlink_message_t& message : vehicle.receivedMessages()) {
        if (message.msgid == MAVLINK_MSG_ID_GPS_RTCM_DATA) {
            mavlink_gps_rtcm_data_t rtcm;
            mavlink_msg_gps_rtcm_data_decode(&message, &rtcm);
            messages.append(rtcm);
        }
    }
    return messages;
}

// A loopback port nobody listens on.
quint16 closedTcpPort()
{
    // Port 0 lets the system choose a free port. The probe stops listening when it goes out of
    // scope, after its port number has been read, so a connection to that port is then refused.
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

} // namespace

void LinkManagerTest::initTestCase()
{
    // Has to come before a QSettings or a manager is made, because the names and the format set
    // here decide which file a default QSettings opens.
    initCommTestCase("LinkManagerTest");
}

void LinkManagerTest::init()
{
    // Runs before every data row too. Without it the second row of fixUnnamed() would still find
    // the first row's configuration under Link0.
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

    // An expected warning has to be announced before the code that prints it, and the test fails
    // if it does not come. Here the constructor prints it for a null name.
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    // The braces matter: with parentheses this line would declare a function, and nothing would be
    // constructed.
    UDPConfiguration unnamed{QString()};
}

void LinkManagerTest::vehicleReferences()
{
    CommFixture<> f;
    SharedLinkConfigurationPtr config = f.udpConfiguration(QStringLiteral("refs"));
    SharedLinkInterfacePtr link = f.connectLink(config);
    QVERIFY(link);

    // Letting go with a count of zero only warns. The count must not go below zero or take the
    // link down.
    QTest::ignoreMessage(QtWarningMsg, "removeVehicleReference called with no vehicle references");
    link->removeVehicleReference();
    QVERIFY(link->isConnected());

    // The last vehicle to let go disconnects the link, which then leaves the manager.
    link->addVehicleReference();
    link->removeVehicleReference();
    QVERIFY(!link->isConnected());
    QVERIFY(!f.linkManager.sharedLinkInterfacePointerForLink(link.get(), true));
    // The test still holds the link object here, so the configuration lets go of it at the
    // disconnect, not just when the object dies.
    QCOMPARE(config->link(), nullptr);

    // A configuration whose link has been destroyed reports none.
    WeakLinkInterfacePtr weak = link;
    link.reset();
    // Polled, because another holder of the link may let go only once the event loop runs.
    QTRY_VERIFY(weak.expired());
    QCOMPARE(config->link(), nullptr);
}

void LinkManagerTest::saveSkipsDynamicConfigurations()
{
    {
        // This manager lives in its own block, so the one made below knows only what the settings
        // hold.
        LinkManager manager(nullptr, nullptr);
        auto first = new UDPConfiguration(QStringLiteral("first"));
        first->setLocalPort(14560);
        first->addHost(QStringLiteral("192.168.1.5:14555"));
        first->addHost(QStringLiteral("10.0.0.1"));
        first->setAutoConnect(true);
        // Placed between the two others so that numbering by list position would show: three
        // configurations have to give a count of 2, with Link0 and Link1 and no gap.
        auto dynamic = new UDPConfiguration(QStringLiteral("dynamic"));
        dynamic->setDynamic(true);
        auto last = new UDPConfiguration(QStringLiteral("last"));
        // These three flags are set to the opposite of their defaults, so one lost on the way to
        // the file or back is noticed.
        last->setHighLatency(true);
        last->setMavlinkStream(false);
        last->setRtcmStream(true);
        manager._registerConfiguration(first);
        manager._registerConfiguration(dynamic);
        manager._registerConfiguration(last);
        manager.saveLinkConfigurationList();
    }

    // Reads the stored keys directly; the manager's own loader gets its turn further down.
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
    // The list model for the user interface has to agree with configurations().
    QCOMPARE(manager.linkConfigurations()->count(), 2);
}

void LinkManagerTest::loadSkipsBadConfigurations()
{
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("LinkConfigurations"));
        // The loader goes by this count. The first four of the six entries are each broken in one
        // way, so two configurations must remain, and a bad entry must not end the loading of
        // those after it.
        settings.setValue(QStringLiteral("count"), 6);
        settings.setValue(QStringLiteral("Link0/name"), QStringLiteral("no type"));
        // 4 is the value of TypeLast, as the expected warning below shows, and so no kind of link.
        settings.setValue(QStringLiteral("Link1/type"), 4);
        settings.setValue(QStringLiteral("Link1/name"), QStringLiteral("bad type"));
        settings.setValue(QStringLiteral("Link2/type"), 1);
        settings.setValue(QStringLiteral("Link3/type"), 1);
        // Link2 has no name key at all, while this one stores an empty name; the loader tells the
        // two cases apart in its warnings.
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
    // The two spaces before TypeLast belong to the message. The pattern is anchored at both ends
    // and would not match with one.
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
    // The generated name contains the local port, which is the default 14550 because fixUnnamed()
    // sets none.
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
    // createConfiguration() only makes the object. It is endCreateConfiguration() that replaces
    // the name Unnamed and writes the configuration to the settings.
    QVERIFY(manager.configurations().isEmpty());
    QVERIFY(manager.endCreateConfiguration(config));
    QCOMPARE(config->name(), expected);
    QCOMPARE(QSettings().value(QStringLiteral("LinkConfigurations/Link0/name")).toString(), expected);

    // Editing works on a copy that replaces the original's fields when done.
    LinkConfiguration* copy = manager.startConfigurationEditing(config);
    QVERIFY(copy && copy != config);
    copy->setName(QStringLiteral("Edited"));
    qobject_cast<UDPConfiguration*>(copy)->addHost(QStringLiteral("127.0.0.1:15000"));
    // Until the editing ends, changes to the copy must not show in the original, which a live link
    // may be using.
    QCOMPARE(config->name(), expected);
    manager.endConfigurationEditing(config, copy);
    QCOMPARE(config->name(), QStringLiteral("Edited"));
    QCOMPARE(qobject_cast<UDPConfiguration*>(config)->hostList(), QStringList(QStringLiteral("127.0.0.1:15000")));
}

void LinkManagerTest::channelExhaustionAndReuse()
{
    CommFixture<> f;
    QList<SharedLinkInterfacePtr> links;
    // Of the channels 0 to 15, links get 1 to 15. Fifteen links therefore use them up: link 0 has
    // channel 1, link 14 has channel 15.
    for (int i = 0; i < 15; i++) {
        SharedLinkInterfacePtr link = f.connectLink(f.udpConfiguration(QStringLiteral("link %1").arg(i)));
        QVERIFY(link);
        QCOMPARE(int(link->mavlinkChannel()), i + 1);
        links.append(link);
    }

    // One failed attempt prints three warnings, and each needs an entry of its own.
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
    // links[2] had channel 2 + 1 = 3, the only one free now. The configuration refused before
    // needs no change to be used again.
    QCOMPARE(int(again->mavlinkChannel()), 3);
}

void LinkManagerTest::bindFailureReleasesLink()
{
    // Hold a port exclusively so that the link's bind must fail.
    QUdpSocket holder;
    // Port 0 lets the system choose, so the test does not depend on a particular port being free.
    QVERIFY(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QAbstractSocket::DontShareAddress));

    CommFixture<> f;
    // Without the second argument the fixture would ask for port 0, and the bind would succeed.
    SharedLinkConfigurationPtr config = f.udpConfiguration(QStringLiteral("busy"), holder.localPort());

    // Listen to the link as soon as it exists, before its thread binds.
    QStringList errors;
    // Declared after the fixture and the list, so it is destroyed before them and ends both
    // connections: no slot can run on a dead list while the fixture takes its links down.
    QObject context;
    connect(config.get(), &LinkConfiguration::linkChanged, &context, [&]() {
        // The configuration's link goes back to null after the failure, and a signal for that
        // change must connect nothing.
        if (LinkInterface* created = config->link()) {
            // Queued to context, which lives in the test's thread, so the list is touched by that
            // thread alone even if the link's thread emits the error.
            connect(created, &LinkInterface::communicationError, &context,
                    [&errors](const QString& title, const QString& error) { errors << title << error; }, Qt::QueuedConnection);
        }
    });

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^bind failed on port")));
    // This still succeeds: the bind happens later on the link's thread, so its failure cannot show
    // in the return value.
    QVERIFY(f.linkManager.createConnectedLink(config));
    LinkInterface* link = config->link();
    QVERIFY(link);
    // Read while the link surely exists. After this the raw pointer serves only as the key of a
    // lookup and is not dereferenced.
    const uint8_t channel = link->mavlinkChannel();

    // Reported, then unregistered with its channel given back.
    QTRY_VERIFY(!f.linkManager.sharedLinkInterfacePointerForLink(link, true));
    QCOMPARE(config->link(), nullptr);
    QVERIFY(f.linkManager.links().isEmpty());
    // One error adds two entries, title and text, so a count of 2 means it was reported exactly
    // once.
    QTRY_COMPARE(errors.count(), 2);
    QCOMPARE(errors[0], QStringLiteral("UDP Link Error"));
    QVERIFY2(errors[1].startsWith(QStringLiteral("Error binding UDP port: ")), qPrintable(errors[1]));
    // A reason has to follow the prefix.
    QVERIFY(errors[1].length() > QStringLiteral("Error binding UDP port: ").length());
    // With no link left the lowest free channel comes back. Had the failed link kept its channel,
    // the number would differ.
    QCOMPARE(f.linkManager.allocateMavlinkChannel(), channel);
}

void LinkManagerTest::removeConfigurationDisconnects()
{
    CommFixture<> f;
    SharedLinkConfigurationPtr config = f.udpConfiguration(QStringLiteral("to remove"));
    SharedLinkInterfacePtr link = f.connectLink(config);
    QVERIFY(link);

    LinkConfiguration* raw = config.get();
    // The test drops its own reference first, so that it cannot be what keeps the configuration
    // alive for the last check.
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
    // The wait has to run to its limit and then end: the elapsed time may lie from 100 ms below
    // shutdownVehicleWaitMs to 2 s above it.
    QVERIFY(timer.elapsed() >= LinkManager::shutdownVehicleWaitMs - 100);
    QVERIFY(timer.elapsed() < LinkManager::shutdownVehicleWaitMs + 2000);
    // The links go down even though a vehicle is still counted.
    QVERIFY(!link->isConnected());

    // Nothing lifts the suspension of a shutdown.
    QVERIFY(f.linkManager.connectionsSuspended());
    QCOMPARE(f.linkManager.connectionsSuspendedReason(), QStringLiteral("Shutdown"));
    f.linkManager.setConnectionsAllowed();
    QVERIFY(f.linkManager.connectionsSuspended());
}

// Serial, TCP and log replay make the round trip here; saveSkipsDynamicConfigurations() covers
// UDP. Nothing connects, so the device, host and log need not exist.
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
    // A cast gives null if the loader made another kind, so this checks both the kinds and their
    // order.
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
    QTest::newRow("tcp") << int(LinkConfiguration::TypeTcp) << QStringLiteral("TCP Link 10.2.3.4:5760");
    // Only the file name is used: /logs/a.tlog gives a.tlog.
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
        // Unescaped this is \\.\COM4, the Windows device path, of which the generated name keeps
        // only COM4.
        serial->setPortName(QStringLiteral("\\\\.\\COM4"));
    } else if (auto tcp = qobject_cast<TCPConfiguration*>(config)) {
        tcp->setHost(QStringLiteral("10.2.3.4"));
    } else if (auto replay = qobject_cast<LogReplayLinkConfiguration*>(config)) {
        replay->setLogFilename(QStringLiteral("/logs/a.tlog"));
    }
    // The name is made from the fields as they stand at this call, so they have to be filled in
    // first.
    manager.endCreateConfiguration(config);
    QCOMPARE(config->name(), expected);
}

void LinkManagerTest::tcpRtcmLinkRunsNtripClient()
{
    QTcpServer caster;
    QVERIFY(caster.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QTcpSocket* peer = nullptr;
    QByteArray fromStation;
    connect(&caster, &QTcpServer::newConnection, this, [&]() {
        // The server owns this socket and deletes it at its own end. peer stays null until the
        // event loop has taken the connection, so it may be used only after the wait for the
        // request below.
        peer = caster.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, this, [&]() { fromStation += peer->readAll(); });
    });

    // A vehicle link: the corrections go to every connected MAVLink link.
    SimulatedVehicle vehicle;
    QVERIFY(vehicle.bind());
    CommFixture<> f;
    SharedLinkConfigurationPtr vehicleConfig = f.udpConfiguration(QStringLiteral("vehicle"));
    // With the vehicle's address set as a target, corrections can reach it without it having sent
    // anything first.
    qobject_cast<UDPConfiguration*>(vehicleConfig.get())->addHost(QStringLiteral("127.0.0.1"), vehicle.localPort());
    QVERIFY(f.connectLink(vehicleConfig));

    QSignalSpy handlerChanged(&f.linkManager, &LinkManager::ntripHandlerChanged);
    QSignalSpy rtcmStatus(&f.linkManager, &LinkManager::rtcmStatusChanged);
    SharedLinkConfigurationPtr config = f.linkManager._registerConfiguration(casterConfiguration(caster.serverPort()));
    // connectLink() would not do here: it returns what the lookup of MAVLink links finds, and an
    // RTCM link is not among them.
    QVERIFY(f.linkManager.createConnectedLink(config));

    // A QPointer turns null when its object is deleted, so it shows the end of the handler without
    // owning it.
    QPointer<TcpNtripHandler> handler = f.linkManager.ntripHandler();
    QVERIFY(handler);
    QCOMPARE(handlerChanged.count(), 1);
    QVERIFY(handler->isRunning());
    // QThread reports a priority only while the thread runs, hence the check before this one.
    QCOMPARE(handler->priority(), QThread::TimeCriticalPriority);
    QVERIFY(!f.linkManager.rtcmHandler());
    QVERIFY(config->link());
    // The caster link is no MAVLink link.
    QVERIFY(!f.linkManager.sharedLinkInterfacePointerForLink(config->link(), true));

    // The client logs in over the link and reads the caster's answers from it.
    QVERIFY(QTest::qWaitFor([&]() { return fromStation.startsWith("GET /MOUNT1 HTTP/1.0\r\n"); }, kVntWaitMs));
    // This is how an NTRIP 1.0 caster accepts a client. The corrections follow only after the
    // login has been seen, so they cannot run together with this line in one read.
    peer->write("ICY 200 OK\r\n");
    QVERIFY(QTest::qWaitFor([&]() { return handler->isLogin(); }, kVntWaitMs));
    // 64 bytes fit into one GPS_RTCM_DATA message, whose data field takes 180. They are no RTCM
    // frame, as the 0xD3 preamble is missing, so the client has to pass them on without looking
    // for frames.
    const QByteArray chunk(64, '\x42');
    peer->write(chunk);
    QVERIFY(QTest::qWaitFor([&]() { return !rtcmMessages(vehicle).isEmpty(); }, kVntWaitMs));
    // len cuts the fixed-size data field down to the bytes in use. The temporary list lives until
    // the end of the expression, long enough for QByteArray to copy from it.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(rtcmMessages(vehicle).first().data), rtcmMessages(vehicle).first().len), chunk);
    QVERIFY(f.linkManager.rtcmStatus());
    QVERIFY(rtcmStatus.count() >= 1);

    // One RTCM link at a time.
    SharedLinkConfigurationPtr second = f.linkManager._registerConfiguration(rtcmConfiguration<UDPConfiguration>(QStringLiteral("second")));
    QVERIFY(!f.linkManager.createConnectedLink(second));
    // The refusal must leave the running client alone: the same handler and no further signal.
    QCOMPARE(f.linkManager.ntripHandler(), handler.data());
    QCOMPARE(handlerChanged.count(), 1);

    // Removing the configuration disconnects the link, which takes the client with it.
    f.linkManager.removeConfiguration(config.get());
    QVERIFY(!f.linkManager.ntripHandler());
    QCOMPARE(handlerChanged.count(), 2);
    // The manager forgets the handler at once, but the object is deleted later, from the event
    // loop.
    QTRY_VERIFY(handler.isNull());

    // The RTCM slot is free again.
    QVERIFY(f.linkManager.createConnectedLink(second));
    QVERIFY(f.linkManager.rtcmHandler());
    // The fixture's disconnectAll() does not reach an RTCM link, which would otherwise run until
    // the manager ends.
    second->link()->disconnect();
}

void LinkManagerTest::udpRtcmLinkRunsFramingHandler()
{
    CommFixture<> f;
    QSignalSpy handlerChanged(&f.linkManager, &LinkManager::ntripHandlerChanged);
    // An ephemeral port: other test programs may hold the default 14550 and
    // take the datagrams sent to it.
    auto* udpConfig = rtcmConfiguration<UDPConfiguration>(QStringLiteral("corrections"));
    udpConfig->setLocalPort(0);
    SharedLinkConfigurationPtr config = f.linkManager._registerConfiguration(udpConfig);
    QSignalSpy frames(config.get(), &LinkConfiguration::RtcmStreamExist);
    QVERIFY(f.linkManager.createConnectedLink(config));

    QPointer<RTCMHandler> handler = f.linkManager.rtcmHandler();
    QVERIFY(handler);
    QVERIFY(handler->isRunning());
    QVERIFY(!f.linkManager.ntripHandler());
    // The signal concerns the NTRIP client only. The framing handler starts here, and goes at the
    // end of the test, without it.
    QCOMPARE(handlerChanged.count(), 0);

    // Bytes the link receives reach the framing: one frame split over two
    // datagrams counts once, and the manager's RTCM status follows it.
    auto* link = qobject_cast<UDPLink*>(config->link());
    QVERIFY(link);
    // The port is 0 until the link's thread has bound its socket.
    QTRY_VERIFY(link->boundPort() != 0);
    // The preamble 0xD3, a length of 2 in the low 10 bits of the next two bytes, then the payload
    // 3E D0, whose first 12 bits are 0x3ED, message type 1005. The size has to be given because
    // the literal contains a zero byte, where a string would end after one byte.
    QByteArray frame("\xD3\x00\x02\x3E\xD0", 5);
    const uint32_t crc = RTCM3Parser::crc24q(reinterpret_cast<const uint8_t*>(frame.constData()), frame.size());
    // The 24-bit CRC covers header and payload and follows them with its high byte first: 0x123456
    // would be appended as 12 34 56. The frame is then 8 bytes long.
    frame.append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    QUdpSocket source;
    // The cut after 4 bytes falls inside the payload, so neither datagram holds a complete frame.
    source.writeDatagram(frame.left(4), QHostAddress(QHostAddress::LocalHost), link->boundPort());
    // Gives the link time to take the first part on its own; read together, the two would not test
    // the joining.
    QTest::qWait(50);
    source.writeDatagram(frame.mid(4), QHostAddress(QHostAddress::LocalHost), link->boundPort());
    QTRY_COMPARE(frames.count(), 1);
    QVERIFY(f.linkManager.rtcmStatus());
    QCOMPARE(handler->sequenceId(), uint8_t(1));

    config->link()->disconnect();
    QTRY_VERIFY(handler.isNull());
    QVERIFY(!f.linkManager.rtcmHandler());
    QCOMPARE(handlerChanged.count(), 0);
}

void LinkManagerTest::rtcmLinkOpenFailureLeavesNoHandler_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("handlerSignals");

    // The NTRIP client is announced when made; every failed open announces
    // that there is none.
    QTest::newRow("TCP: caster refuses") << int(LinkConfiguration::TypeTcp) << 2;
    // No NTRIP client is made for a serial link, so the failed open gives the only signal; with
    // TCP the client's start adds one.
    QTest::newRow("serial: no device")   << int(LinkConfiguration::TypeSerial) << 1;
}

void LinkManagerTest::rtcmLinkOpenFailureLeavesNoHandler()
{
    QFETCH(int, type);
    QFETCH(int, handlerSignals);

    CommFixture<> f;
    LinkConfiguration* config = nullptr;
    if (type == LinkConfiguration::TypeTcp) {
        config = casterConfiguration(closedTcpPort());
    } else {
        auto serialConfig = rtcmConfiguration<SerialConfiguration>(QStringLiteral("rtcm radio"));
        serialConfig->setPortName(QStringLiteral("/dev/no-such-rtcm-radio"));
        config = serialConfig;
    }
    SharedLinkConfigurationPtr shared = f.linkManager._registerConfiguration(config);
    QSignalSpy handlerChanged(&f.linkManager, &LinkManager::ntripHandlerChanged);

    // Unlike the UDP bind in bindFailureReleasesLink(), these opens have already failed when the
    // call returns, so it returns false.
    QVERIFY(!f.linkManager.createConnectedLink(shared));
    QVERIFY(!f.linkManager.ntripHandler());
    QVERIFY(!f.linkManager.rtcmHandler());
    QVERIFY(!shared->link());
    QCOMPARE(handlerChanged.count(), handlerSignals);

    // Nothing of the failed link holds the RTCM slot.
    SharedLinkConfigurationPtr next = f.linkManager._registerConfiguration(rtcmConfiguration<UDPConfiguration>(QStringLiteral("next")));
    // The UDP bind comes later, so this result depends on the RTCM slot and not on whether the
    // port is free.
    QVERIFY(f.linkManager.createConnectedLink(next));
    next->link()->disconnect();
}

void LinkManagerTest::rtcmHandlersStopWithManager_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("linkGone");   // the link went, the handler's deletion is still pending

    QTest::newRow("UDP: framing handler")             << int(LinkConfiguration::TypeUdp) << false;
    QTest::newRow("TCP: NTRIP client")                << int(LinkConfiguration::TypeTcp) << false;
    QTest::newRow("TCP: link gone, deletion pending") << int(LinkConfiguration::TypeTcp) << true;
}

void LinkManagerTest::rtcmHandlersStopWithManager()
{
    QFETCH(int, type);
    QFETCH(bool, linkGone);

    QTcpServer caster;
    // Nothing here answers the client, so in the TCP rows it is stopped while its login is still
    // open.
    QVERIFY(caster.listen(QHostAddress(QHostAddress::LocalHost), 0));

    // Held by pointer so that the test can end the fixture itself and time it.
    auto f = std::make_unique<CommFixture<>>();
    // The casts give both branches one common type, which the conditional operator needs; the
    // handler below is treated the same way.
    LinkConfiguration* config = type == LinkConfiguration::TypeTcp
        ? static_cast<LinkConfiguration*>(casterConfiguration(caster.serverPort()))
        : static_cast<LinkConfiguration*>(rtcmConfiguration<UDPConfiguration>(QStringLiteral("corrections")));
    QVERIFY(f->linkManager.createConnectedLink(f->linkManager._registerConfiguration(config)));

    QPointer<QThread> handler = type == LinkConfiguration::TypeTcp ? static_cast<QThread*>(f->linkManager.ntripHandler())
                                                                   : static_cast<QThread*>(f->linkManager.rtcmHandler());
    QVERIFY(handler && handler->isRunning());

    // The RTCM link is not among the links a shutdown disconnects: only the
    // manager's end stops its thread.
    f->linkManager.disconnectAll();
    QVERIFY(handler);
    if (linkGone) {
        f->linkManager.configurations().last()->link()->disconnect();
        QVERIFY(!f->linkManager.ntripHandler());
        // No event loop has run since the disconnect, so the handler still awaits deletion
        // although the manager no longer reports it.
        QVERIFY(handler);
    }
    QElapsedTimer timer;
    timer.start();
    // The fixture disconnects its links, lets the event loop run once, then destroys the protocol
    // handler before the manager.
    f.reset();
    // Checked without polling: the handler has to be gone by the time the manager is, as nobody
    // would stop its thread afterwards.
    QVERIFY(handler.isNull());
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

// Supplies main() with the application object that the event loop needs. The moc output is
// included below because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(LinkManagerTest)
#include "LinkManagerTest.moc"
