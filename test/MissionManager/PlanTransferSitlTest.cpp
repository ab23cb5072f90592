/*
 * Uploads missions, a fence and rally points to a running ArduPilot simulator over TCP, then reads
 * them back and compares them with what was sent. One simulator, one relay and one connected
 * vehicle are set up before the tests and shared by them, so a plan left on the vehicle by one
 * test is still there for the next. Each test builds its plan from offsets around a fixed home,
 * passes the write and then the load to VntSitlStation::transfer, and checks what the plan manager
 * holds afterwards. One test also makes the relay swallow an acknowledgement and listens to the
 * vehicle's raw messages meanwhile.
 */
#include "LossyTcpRelay.h"
#include "SitlStation.h"

#include "Fact.h"
#include "FirmwarePlugin.h"
#include "GeoFenceManager.h"
#include "LinkManager.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "RallyPointManager.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntFenceCircle.h"
#include "VntFencePolygon.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_mission_ack.h"
#include "../common/VntPeerSkip.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// One step of the wire format, which carries degrees times 1e7 as integers: about 1.1 cm of
// latitude. A coordinate may come back rounded or truncated by up to that much.
constexpr double degreeTolerance = 1e-7;
constexpr int    transferTimeoutMsecs = 60000;

// ArduPilot's default simulated home.
const QGeoCoordinate home(-35.3632610, 149.1652300, 584);

// north and east are degrees, not metres: 0.0012345 north is about 137 m. The altitude is used as
// given and not added to home's 584.
QGeoCoordinate offset(double north, double east, double altitude)
{
    return QGeoCoordinate(home.latitude() + north, home.longitude() + east, altitude);
}

// A NaN on either side compares false, so an unset coordinate fails the check.
bool near(double a, double b)
{
    return std::fabs(a - b) <= degreeTolerance;
}

} // namespace

// Missions, geofences and rally points to ArduPilot's copter simulator and back.
class PlanTransferSitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // The mission last: just after boot ArduPilot answers a mission count
    // with "no space" until its mission storage is up.
    void fenceRoundTrip();
    void rallyRoundTrip();
    void missionRoundTrip();
    // The simulator's acceptance of a mission dropped on the way: it refuses
    // the resent last item, and the upload still ends as a success.
    void missionAcceptanceLost();

private:

    SitlPeer          _sitl;
    // The station talks to the simulator through a relay that passes every
    // frame but those a test drops on purpose.
    std::unique_ptr<LossyTcpRelay> _relay;
    // Set by VntSitlStation::connect and not owned here; it turns null if the vehicle is
    // destroyed.
    QPointer<Vehicle> _vehicle;
};

void PlanTransferSitlTest::initTestCase()
{
    if (!SitlPeer::available()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot simulator not found at %1 (set VNT_SITL_DIR): test skipped")
                         .arg(SitlPeer::binary())));
    }
    QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));
    // Needs the simulator's port, so it comes after start(). The station below is given the
    // relay's port, never the simulator's, or no frame could be dropped.
    _relay = std::make_unique<LossyTcpRelay>(_sitl.port(), 20261216);

    const QString connected = VntSitlStation::connect(_relay->port(), QStringLiteral("sitl"), _vehicle);
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    QVERIFY(_vehicle->apmFirmware());
    // Without integer items, coordinates would travel as floats, whose step near longitude 149 is
    // about 1.5e-5 degrees, far beyond degreeTolerance.
    QVERIFY2(_vehicle->capabilityBits() & 0x4, "no MISSION_INT capability");
    // The mission tests rely on this: they put home at index 0 and compare from index 1.
    QVERIFY(_vehicle->firmwarePlugin()->homeIsFirstMissionItem());
    QVERIFY(_vehicle->geoFenceManager()->supported());
    QVERIFY(_vehicle->rallyPointManager()->supported());
}

void PlanTransferSitlTest::cleanupTestCase()
{
    // The station lets go of its link first, then the simulator stops, and the relay between them
    // goes last. Qt Test also calls this after a skipped or failed initTestCase, when _relay can
    // still be null, which reset() accepts.
    VntSitlStation::disconnectAll();
    _sitl.stop();
    _relay.reset();
}

void PlanTransferSitlTest::missionRoundTrip()
{
    MissionManager* manager = _vehicle->missionManager();
    const QGeoCoordinate points[] = { offset(0.0012345, 0.0001234, 20), offset(0.0023456, -0.0014567, 30), offset(-0.0003456, 0.0025678, 40) };
    // Home uses frame 0, an altitude above sea level (584), while the waypoints use frame 3, an
    // altitude relative to home (20 to 40).
    QList<MissionItem*> plan { new MissionItem(0, 16, 0, 0, 0, 0, 0, home.latitude(), home.longitude(), home.altitude(), true, false) };
    for (const QGeoCoordinate& point : points) {
        // plan.count() is read before the append, so the sequence numbers run 1, 2, 3 after home's
        // 0.
        plan.append(new MissionItem(plan.count(), 16, 3, 0, 0, 0, 0, point.latitude(), point.longitude(), point.altitude(), true, false));
    }

    QString errorText;
    QVERIFY2(VntSitlStation::transfer(manager, [&]() { manager->writeMissionItems(plan); }, errorText), qPrintable(errorText));
    QVERIFY2(VntSitlStation::transfer(manager, [&]() { manager->loadFromVehicle(); }, errorText), qPrintable(errorText));

    const QList<MissionItem*> read = manager->missionItems();
    QCOMPARE(read.count(), 4);
    // Item 0 is the vehicle's home: ArduPilot answers its own home there (all
    // zero until its position is known), not the item it was sent.
    QCOMPARE(read[0]->command(), 16);
    for (int i = 1; i < 4; i++) {
        QCOMPARE(read[i]->command(), 16);
        QCOMPARE(read[i]->frame(), 3);
        QVERIFY2(near(read[i]->param5(), points[i - 1].latitude()) && near(read[i]->param6(), points[i - 1].longitude()),
                 qPrintable(QStringLiteral("item %1: %2, %3").arg(i).arg(read[i]->param5(), 0, 'f', 9).arg(read[i]->param6(), 0, 'f', 9)));
        // Whole metres fit a float exactly, so altitudes need no tolerance.
        QCOMPARE(read[i]->param7(), points[i - 1].altitude());
    }
}

void PlanTransferSitlTest::missionAcceptanceLost()
{
    MissionManager* manager = _vehicle->missionManager();
    constexpr int count = 12;
    QList<MissionItem*> plan { new MissionItem(0, 16, 0, 0, 0, 0, 0, home.latitude(), home.longitude(), home.altitude(), true, false) };
    QList<QGeoCoordinate> points;
    for (int i = 1; i < count; i++) {
        // Every item differs in position and altitude, so a lost, doubled or swapped one shows.
        // Item 11, the last, lies 0.0011 north and 0.0022 west at 31.
        points.append(offset(0.0001 * i, -0.0002 * i, 20 + i));
        plan.append(new MissionItem(i, 16, 3, 0, 0, 0, 0, points.last().latitude(), points.last().longitude(),
                                    points.last().altitude(), true, false));
    }
    // MISSION_ACK with MAV_MISSION_ACCEPTED: type (payload byte 2) 0, or
    // trimmed away with the zero bytes after it.
    _relay->dropNextFromPeer([](uint32_t msgid, const QByteArray& payload) {
        // The size test comes first so that payload[2] is never read past the end. An accepted
        // acknowledgement trimmed to its two target bytes matches by size; a refusal with type 1
        // keeps three bytes and passes through.
        return msgid == 47 && (payload.size() < 3 || payload[2] == 0);
    });
    // What the simulator answers the resent item.
    QList<int> ackTypes;
    const QMetaObject::Connection acks = connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, [&](const mavlink_message_t& message) {
        if (message.msgid == 47) {
            ackTypes.append(mavlink_msg_mission_ack_get_type(&message));
        }
    });
    QString errorText;
    // The result is kept rather than verified at once, so that the disconnect below runs on
    // failure too.
    const bool written = VntSitlStation::transfer(manager, [&]() { manager->writeMissionItems(plan); }, errorText);
    // Must precede the first QVERIFY2: a failing one returns from the function, and the lambda
    // would keep a reference to the destroyed ackTypes.
    disconnect(acks);
    QVERIFY2(!_relay->dropPending(), "the simulator's acceptance never came");
    QVERIFY2(written, qPrintable(errorText));
    // MAV_MISSION_ERROR from a vehicle no longer receiving.
    QVERIFY2(ackTypes.contains(1), "the simulator never refused the resent item");

    // Reading back shows that the simulator stored the whole mission, although the station only
    // heard a refusal.
    QVERIFY2(VntSitlStation::transfer(manager, [&]() { manager->loadFromVehicle(); }, errorText), qPrintable(errorText));
    const QList<MissionItem*> read = manager->missionItems();
    QCOMPARE(read.count(), count);
    for (int i = 1; i < count; i++) {
        QVERIFY2(near(read[i]->param5(), points[i - 1].latitude()) && near(read[i]->param6(), points[i - 1].longitude()),
                 qPrintable(QStringLiteral("item %1").arg(i)));
    }
}

void PlanTransferSitlTest::fenceRoundTrip()
{
    GeoFenceManager* manager = _vehicle->geoFenceManager();
    VntFencePolygon polygon(true);
    const QList<QGeoCoordinate> vertices {
        offset(-0.0051234, -0.0051234, 0), offset(0.0052345, -0.0052345, 0),
        offset(0.0053456, 0.0053456, 0), offset(-0.0054567, 0.0054567, 0),
    };
    // The corners run south-west, north-west, north-east, south-east around home, and are compared
    // in this same order after the load.
    for (const QGeoCoordinate& vertex : vertices) {
        polygon.appendVertex(vertex);
    }
    // false makes this an exclusion circle, against the polygon's true for inclusion, so a mix-up
    // of the two kinds is caught.
    VntFenceCircle circle(offset(0.0011111, 0.0022222, 0), 50, false);
    const QGeoCoordinate returnPoint = offset(0.0003333, -0.0004444, 25);
    QmlObjectListModel polygons, circles;
    polygons.append(&polygon);
    circles.append(&circle);

    QString errorText;
    QVERIFY2(VntSitlStation::transfer(manager, [&]() { manager->sendFenceToVehicle(returnPoint, polygons, circles); }, errorText),
             qPrintable(errorText));
    polygons.clear();
    circles.clear();
    QVERIFY2(VntSitlStation::transfer(manager, [&]() { manager->loadFromVehicle(); }, errorText), qPrintable(errorText));

    // A failing QCOMPARE returns, so first() is not reached on an empty list.
    QCOMPARE(manager->polygons().count(), 1);
    const VntFencePolygon* loaded = manager->polygons().first();
    QVERIFY(loaded->inclusion());
    QCOMPARE(loaded->count(), 4);
    for (int i = 0; i < 4; i++) {
        QVERIFY2(near(loaded->vertexCoordinate(i).latitude(), vertices[i].latitude())
                 && near(loaded->vertexCoordinate(i).longitude(), vertices[i].longitude()),
                 qPrintable(QStringLiteral("vertex %1").arg(i)));
    }
    QCOMPARE(manager->circles().count(), 1);
    const VntFenceCircle* loadedCircle = manager->circles().first();
    QVERIFY(!loadedCircle->inclusion());
    QCOMPARE(loadedCircle->radius()->rawValue().toDouble(), 50.0);
    QVERIFY(near(loadedCircle->center().latitude(), circle.center().latitude()));
    QVERIFY(near(loadedCircle->center().longitude(), circle.center().longitude()));
    QVERIFY(manager->breachReturnPoint().isValid());
    QVERIFY(near(manager->breachReturnPoint().latitude(), returnPoint.latitude()));
    QVERIFY(near(manager->breachReturnPoint().longitude(), returnPoint.longitude()));
}

void PlanTransferSitlTest::rallyRoundTrip()
{
    RallyPointManager* manager = _vehicle->rallyPointManager();
    // One point north-east and one south-west of home, with different altitudes, so swapped points
    // or lost signs show.
    const QList<QGeoCoordinate> points { offset(0.0021212, 0.0012121, 30), offset(-0.0034343, -0.0043434, 45) };

    QString errorText;
    QVERIFY2(VntSitlStation::transfer(manager, [&]() { manager->sendRallyPointsToVehicle(points); }, errorText), qPrintable(errorText));
    QVERIFY2(VntSitlStation::transfer(manager, [&]() { manager->loadFromVehicle(); }, errorText), qPrintable(errorText));

    QCOMPARE(manager->points().count(), 2);
    for (int i = 0; i < 2; i++) {
        QVERIFY2(near(manager->points()[i].latitude(), points[i].latitude())
                 && near(manager->points()[i].longitude(), points[i].longitude()),
                 qPrintable(QStringLiteral("rally point %1").arg(i)));
        QCOMPARE(manager->points()[i].altitude(), points[i].altitude());
    }
}

// The class has Q_OBJECT in a .cpp file, so its moc output is included below, after the class
// definition it needs.
VNT_TEST_APP_MAIN(PlanTransferSitlTest)

#include "PlanTransferSitlTest.moc"
