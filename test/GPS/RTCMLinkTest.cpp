// A link flagged as an RTCM stream, set up by the station's own link manager:
// its corrections reach a simulated vehicle as GPS_RTCM_DATA.

#include "RTCMTestFrames.h"
#include "StationVehicle.h"
#include "VntTestApp.h"

#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "RTCMHandler.h"
#include "UDPLink.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include "mavlink_msg_gps_rtcm_data.h"

#include <QHostAddress>
#include <QPointer>
#include <QTest>
#include <QUdpSocket>

#include <memory>

// The vehicle connected in initTestCase() stays up for the whole run. The test opens a second UDP
// link beside it, so bytes that enter on one link have to leave on the other.
class RTCMLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void udpCorrectionsReachVehicle();

private:
    VntToolbox* _toolbox = nullptr;
    std::unique_ptr<StationVehicle> _vehicle;
};

void RTCMLinkTest::initTestCase()
{
    _toolbox = vntApp()->toolbox();
    QVERIFY(_toolbox);
    _vehicle = std::make_unique<StationVehicle>(1);
    // connect() returns true only once the station lists vehicle 1, so the test starts with a
    // receiver in place.
    QVERIFY(_vehicle->connect(_toolbox->linkManager(), _toolbox->multiVehicleManager()));
}

void RTCMLinkTest::cleanupTestCase()
{
    // Released here rather than with the test object: the destructor stops the heartbeats and
    // disconnects the vehicle's link.
    _vehicle.reset();
}

void RTCMLinkTest::udpCorrectionsReachVehicle()
{
    LinkManager* linkManager = _toolbox->linkManager();

    auto* udpConfig = new UDPConfiguration(QStringLiteral("RTCM corrections"));
    // Port 0 lets the system pick a free port, so the test cannot collide with a port in use. The
    // real number comes from boundPort() below.
    udpConfig->setLocalPort(0);
    udpConfig->setMavlinkStream(false);
    udpConfig->setRtcmStream(true);
    const SharedLinkConfigurationPtr config = linkManager->_registerConfiguration(udpConfig);
    QVERIFY(linkManager->createConnectedLink(config));

    // A QPointer turns null by itself when the handler is deleted, which the last step relies on.
    QPointer<RTCMHandler> handler = linkManager->rtcmHandler();
    QVERIFY(handler);
    QVERIFY(handler->isRunning());
    auto* link = qobject_cast<UDPLink*>(config->link());
    QVERIFY(link);
    QVERIFY(QTest::qWaitFor([link]() { return link->boundPort() != 0; }, kVntWaitMs));

    // Noise before a 25-byte frame, then a 400-byte frame split over two datagrams.
    _vehicle->sim.clearReceived();
    const QByteArray small = RTCMTestFrames::frameOfSize(25, 1);
    const QByteArray large = RTCMTestFrames::frameOfSize(400, 2);
    QUdpSocket source;
    const QHostAddress station(QHostAddress::LocalHost);
    QCOMPARE(source.writeDatagram(QByteArray("noise") + small, station, link->boundPort()), qint64(5 + small.size()));
    QTest::qWait(20);
    // The frame can only be completed if its first 200 bytes are kept until the second datagram
    // arrives. The pause gives the station time to read them separately.
    source.writeDatagram(large.left(200), station, link->boundPort());
    QTest::qWait(20);
    source.writeDatagram(large.mid(200), station, link->boundPort());

    QVERIFY(QTest::qWaitFor([this]() { return _vehicle->received(MAVLINK_MSG_ID_GPS_RTCM_DATA).size() >= 4; }, kVntWaitMs));
    // The wait above ends at the fourth message; this extra time lets a surplus fifth one arrive
    // and fail the exact count.
    QTest::qWait(50);
    const QList<mavlink_message_t> messages = _vehicle->received(MAVLINK_MSG_ID_GPS_RTCM_DATA);
    QCOMPARE(messages.size(), 4);

    // The first frame whole with sequence 0; the second in three fragments with sequence 1.
    QList<int> flags;
    QList<QByteArray> data;
    for (const mavlink_message_t& message : messages) {
        mavlink_gps_rtcm_data_t rtcm;
        mavlink_msg_gps_rtcm_data_decode(&message, &rtcm);
        flags.append(rtcm.flags);
        data.append(QByteArray(reinterpret_cast<const char*>(rtcm.data), rtcm.len));
    }
    // Bit 0 marks a fragment, bits 1 and 2 hold its index, and the sequence number starts at bit
    // 3. The small frame fits one message, giving 0. The large one is cut into 180, 180 and 40
    // bytes, giving 9, 11 and 13.
    QCOMPARE(flags, (QList<int>{ 0, 1 | (1 << 3), 1 | (1 << 1) | (1 << 3), 1 | (2 << 1) | (1 << 3) }));
    QCOMPARE(data.at(0), small);
    QCOMPARE(data.at(1).size(), 180);
    QCOMPARE(data.at(2).size(), 180);
    QCOMPARE(data.at(1) + data.at(2) + data.at(3), large);
    QVERIFY(linkManager->rtcmStatus());

    // Removing the configuration closes the link and ends the handler's thread.
    linkManager->removeConfiguration(config.get());
    QVERIFY(QTest::qWaitFor([&handler]() { return handler.isNull(); }, kVntWaitMs));
    QVERIFY(!linkManager->rtcmHandler());
}

VNT_TEST_APP_MAIN(RTCMLinkTest)

#include "RTCMLinkTest.moc"
