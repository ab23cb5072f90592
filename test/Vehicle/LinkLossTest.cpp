#include "VehicleTestFixture.h"

#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "TCPLink.h"
#include "VehicleLinkManager.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/socket.h>

// How a vehicle's link ends, against the real station and a simulated
// vehicle: the station stays up, the vehicle goes the lost-link way when the
// far side goes (or goes with its link when the operator disconnects it), and
// a TCP link, auto-connect or added by hand, connects again by itself, as a
// serial link opens its device again once it is plugged back.
class LinkLossTest : public QObject
{
    Q_OBJECT

private slots:
    void linkEnds_data();
    void linkEnds();
    void tcpRetryBacksOffWhileThePeerIsAway();
    void tcpAutoConnectWaitsForAPeerNotYetUp();
};

namespace {

enum class LinkKind { Tcp, Udp, Serial };
enum class Ending { PeerCloses, PeerResets, WindowDisconnect, PeerSilent };

// A serial device that can be pulled and plugged back under the same name:
// a pseudo-terminal behind a fixed symbolic link, as a USB radio's stable
// device name.
struct SerialPeer
{
    QTemporaryDir                   dir;
    std::unique_ptr<PseudoTerminal> pty;

    QString portName() const { return dir.filePath(QStringLiteral("ttyRadio")); }

    bool plug()
    {
        pty = std::make_unique<PseudoTerminal>();
        QFile::remove(portName());
        return pty->open() && QFile::link(pty->slaveName(), portName());
    }

    void pull()
    {
        QFile::remove(portName());
        pty.reset();
    }

    SharedLinkInterfacePtr connect(LinkManager* linkManager)
    {
        auto config = new SerialConfiguration(QStringLiteral("radio"));
        config->setPortName(portName());
        config->setBaud(57600);
        config->setDynamic(true);
        const SharedLinkConfigurationPtr shared = linkManager->_registerConfiguration(config);
        if (!linkManager->createConnectedLink(shared) || !shared->link()) {
            return nullptr;
        }
        return linkManager->sharedLinkInterfacePointerForLink(shared->link(), true);
    }
};

// A TCP link of the station to a server on loopback and the simulated vehicle
// behind the server's end of the connection.
struct TcpPeer
{
    QTcpServer                 server;
    QPointer<QTcpSocket>       socket;
    SharedLinkConfigurationPtr config;

    bool listen(quint16 port = 0) { return server.listen(QHostAddress::LocalHost, port); }

    SharedLinkInterfacePtr connect(LinkManager* linkManager, bool autoConnect)
    {
        auto tcpConfig = new TCPConfiguration(QStringLiteral("tcp vehicle"));
        tcpConfig->setHost(QStringLiteral("127.0.0.1"));
        tcpConfig->setPort(server.serverPort());
        tcpConfig->setAutoConnect(autoConnect);
        tcpConfig->setDynamic(true);
        config = linkManager->_registerConfiguration(tcpConfig);
        if (!linkManager->createConnectedLink(config) || !config->link()) {
            return nullptr;
        }
        return accept() ? linkManager->sharedLinkInterfacePointerForLink(config->link(), true) : nullptr;
    }

    // Takes the next connection of the station.
    bool accept()
    {
        if (!QTest::qWaitFor([this]() { return server.hasPendingConnections(); }, 30000)) {
            return false;
        }
        socket = server.nextPendingConnection();
        return socket;
    }

    // A reset instead of an orderly close: linger with no time.
    void reset()
    {
        const linger hard{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        socket->abort();
    }
};

} // namespace

Q_DECLARE_METATYPE(LinkKind)
Q_DECLARE_METATYPE(Ending)

void LinkLossTest::linkEnds_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("autoConnect");
    // What follows: the vehicle stays (lost, then back) or goes with its link.
    QTest::addColumn<bool>("vehicleStays");

    QTest::newRow("tcp auto, peer closes")         << LinkKind::Tcp << Ending::PeerCloses       << true  << true;
    QTest::newRow("tcp auto, peer resets")         << LinkKind::Tcp << Ending::PeerResets       << true  << true;
    QTest::newRow("tcp auto, peer silent")         << LinkKind::Tcp << Ending::PeerSilent       << true  << true;
    QTest::newRow("tcp auto, window's disconnect") << LinkKind::Tcp << Ending::WindowDisconnect << true  << false;
    // Added by hand (the usual way): the same, only the operator ends it.
    QTest::newRow("tcp, peer closes")              << LinkKind::Tcp << Ending::PeerCloses       << false << true;
    QTest::newRow("tcp, peer resets")              << LinkKind::Tcp << Ending::PeerResets       << false << true;
    QTest::newRow("tcp, window's disconnect")      << LinkKind::Tcp << Ending::WindowDisconnect << false << false;
    QTest::newRow("serial, device pulled")         << LinkKind::Serial << Ending::PeerCloses    << false << true;
    QTest::newRow("serial, window's disconnect")   << LinkKind::Serial << Ending::WindowDisconnect << false << false;
    QTest::newRow("udp, peer silent")              << LinkKind::Udp << Ending::PeerSilent       << false << true;
    QTest::newRow("udp, window's disconnect")      << LinkKind::Udp << Ending::WindowDisconnect << false << false;
}

void LinkLossTest::linkEnds()
{
    QFETCH(LinkKind, kind);
    QFETCH(Ending, ending);
    QFETCH(bool, autoConnect);
    QFETCH(bool, vehicleStays);

    StationFixture station;
    TcpPeer tcp;
    SerialPeer serial;
    SharedLinkInterfacePtr link;
    std::unique_ptr<SimulatedVehicle> sim;
    if (kind == LinkKind::Serial) {
        QVERIFY(serial.dir.isValid());
        QVERIFY(serial.plug());
        link = serial.connect(station.linkManager);
        QVERIFY(link);
        std::dynamic_pointer_cast<SerialLink>(link)->setReopenDelays({ 100, 200 });
        sim = std::make_unique<SimulatedVehicle>(31, 1);
        sim->attach(serial.pty.get());
    } else if (kind == LinkKind::Tcp) {
        QVERIFY(tcp.listen());
        link = tcp.connect(station.linkManager, autoConnect);
        QVERIFY(link);
        sim = std::make_unique<SimulatedVehicle>(31, 1);
        sim->attach(tcp.socket);
    } else {
        link = station.connectUdpLink();
        QVERIFY(link);
        sim = StationFixture::simulatedVehicle(link, 31);
        QVERIFY(sim);
    }
    QPointer<Vehicle> vehicle = station.hear(sim.get());
    QVERIFY(vehicle);
    VehicleLinkManager* vehicleLinks = vehicle->vehicleLinkManager();
    QVERIFY(!vehicleLinks->communicationLost());
    const WeakLinkInterfacePtr weakLink = link;
    LinkInterface* const rawLink = link.get();
    link.reset();

    switch (ending) {
    case Ending::PeerCloses:
        if (kind == LinkKind::Serial) {
            sim->attach(nullptr);   // the simulated vehicle holds the device it talks over
            serial.pull();
            break;
        }
        tcp.server.close();   // nothing to come back to until it listens again
        tcp.socket->close();
        break;
    case Ending::PeerResets:
        tcp.server.close();
        tcp.reset();
        break;
    case Ending::WindowDisconnect:
        rawLink->disconnect();
        break;
    case Ending::PeerSilent:
        break;
    }

    if (!vehicleStays) {
        // The vehicle goes with its link, the link is let go, nothing retries.
        QTRY_VERIFY(vehicle.isNull());
        QTRY_VERIFY(weakLink.expired());
        QVERIFY(station.manager->vehicles()->count() == 0);
        return;
    }

    // The vehicle goes silent, stays, and the link is kept.
    QTRY_VERIFY(vehicleLinks->communicationLost());
    QVERIFY(vehicle);
    QCOMPARE(station.manager->getVehicleById(31), vehicle.data());
    QVERIFY(!weakLink.expired());

    if (kind == LinkKind::Tcp && ending != Ending::PeerSilent) {
        auto tcpLink = std::dynamic_pointer_cast<TCPLink>(weakLink.lock());
        QVERIFY(tcpLink);
        QVERIFY(!tcpLink->isConnected());
        QVERIFY(tcpLink->isRetrying());
        // The peer is back: the link connects by itself and the vehicle returns.
        QVERIFY(tcp.listen(static_cast<TCPConfiguration*>(tcp.config.get())->port()));
        QVERIFY(tcp.accept());
        sim->attach(tcp.socket);
        QTRY_VERIFY(tcpLink->isConnected());
        QVERIFY(!tcpLink->isRetrying());
    }
    if (kind == LinkKind::Serial) {
        auto serialLink = std::dynamic_pointer_cast<SerialLink>(weakLink.lock());
        QVERIFY(serialLink);
        QVERIFY(!serialLink->isConnected());
        QVERIFY(serialLink->isWaitingForDevice());
        // Tried again and again while the device is away.
        QTRY_VERIFY(serialLink->reopenAttempts() >= 3);
        QVERIFY(!serialLink->isConnected());
        // Plugged back under the same name: the port opens by itself.
        QVERIFY(serial.plug());
        sim->attach(serial.pty.get());
        QTRY_VERIFY(serialLink->isConnected());
        QVERIFY(!serialLink->isWaitingForDevice());
        QCOMPARE(serialLink->reopenAttempts(), 0);
    }
    QVERIFY(sim->sendHeartbeat());
    QTRY_VERIFY(!vehicleLinks->communicationLost());
    QCOMPARE(station.manager->getVehicleById(31), vehicle.data());
    QCOMPARE(station.manager->vehicles()->count(), 1);
}

void LinkLossTest::tcpRetryBacksOffWhileThePeerIsAway()
{
    StationFixture station;
    TcpPeer tcp;
    QVERIFY(tcp.listen());
    const quint16 port = tcp.server.serverPort();
    SharedLinkInterfacePtr link = tcp.connect(station.linkManager, true);
    QVERIFY(link);
    auto tcpLink = std::dynamic_pointer_cast<TCPLink>(link);
    QVERIFY(tcpLink);

    tcp.server.close();
    tcp.socket->close();
    QTRY_VERIFY(tcpLink->isRetrying());

    // Refused attempts after 1, 2 and 4 s: three within some 8 s, never a
    // fourth before the 8 s delay; the window's event loop runs throughout.
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(tcpLink->retryAttempts() >= 3, 30000);
    const qint64 threeAttemptsMs = clock.elapsed();
    QVERIFY2(threeAttemptsMs >= 6000, qPrintable(QString::number(threeAttemptsMs)));
    QTest::qWait(1000);
    QCOMPARE(tcpLink->retryAttempts(), 3);
    QCOMPARE(TCPLink::retryDelaysMs[0], 1000);
    QCOMPARE(TCPLink::retryDelaysMs[3], 8000);

    // The window's Disconnect ends the retries and lets the link go.
    QSignalSpy disconnected(tcpLink.get(), &LinkInterface::disconnected);
    tcpLink->disconnect();
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!tcpLink->isRetrying());
    QVERIFY(tcp.listen(port));
    QTest::qWait(2500);
    QVERIFY(!tcp.server.hasPendingConnections());
    QVERIFY(!tcpLink->isConnected());
}

void LinkLossTest::tcpAutoConnectWaitsForAPeerNotYetUp()
{
    StationFixture station;
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    for (const bool autoConnect : { false, true }) {
        auto tcpConfig = new TCPConfiguration(QStringLiteral("tcp vehicle"));
        tcpConfig->setHost(QStringLiteral("127.0.0.1"));
        tcpConfig->setPort(port);
        tcpConfig->setAutoConnect(autoConnect);
        tcpConfig->setDynamic(true);
        const SharedLinkConfigurationPtr config = station.linkManager->_registerConfiguration(tcpConfig);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Could not connect to 127\\.0\\.0\\.1 port %1").arg(port)));
        const bool created = station.linkManager->createConnectedLink(config);
        if (!autoConnect) {
            // A link connected by hand reports the failure and is let go.
            QVERIFY(!created);
            QCOMPARE(config->link(), nullptr);
            continue;
        }
        // The vehicle is powered later: the link waits for it and connects.
        QVERIFY(created);
        auto tcpLink = qobject_cast<TCPLink*>(config->link());
        QVERIFY(tcpLink);
        QVERIFY(tcpLink->isRetrying());
        QVERIFY(!tcpLink->isConnected());
        TcpPeer tcp;
        QVERIFY(tcp.listen(port));
        QVERIFY(tcp.accept());
        QTRY_VERIFY_WITH_TIMEOUT(tcpLink->isConnected(), kVntWaitMs);
        QVERIFY(!tcpLink->isRetrying());
        tcpLink->disconnect();
    }
}

VNT_TEST_APP_MAIN(LinkLossTest)
#include "LinkLossTest.moc"
