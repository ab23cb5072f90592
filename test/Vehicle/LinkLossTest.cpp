#include "VehicleTestFixture.h"

#include "TCPLink.h"
#include "VehicleLinkManager.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/socket.h>

// How a vehicle's link ends, against the real station and a simulated
// vehicle: the station stays up, the vehicle goes the lost-link way (or goes
// with its link when the link is closed for good), and an auto-connect TCP
// link connects again by itself.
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

enum class LinkKind { Tcp, Udp };
enum class Ending { PeerCloses, PeerResets, WindowDisconnect, PeerSilent };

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
    QTest::newRow("tcp, peer closes")              << LinkKind::Tcp << Ending::PeerCloses       << false << false;
    QTest::newRow("tcp, peer resets")              << LinkKind::Tcp << Ending::PeerResets       << false << false;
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
    SharedLinkInterfacePtr link;
    std::unique_ptr<SimulatedVehicle> sim;
    if (kind == LinkKind::Tcp) {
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
