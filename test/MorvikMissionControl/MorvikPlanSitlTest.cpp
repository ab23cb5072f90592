// The vendor missions' transfers against ArduPilot's copter simulator: a
// waypoint route with actions and a loop, and a circle and a polygon fence,
// uploaded, read back by the vehicle's own plan managers, downloaded into
// "Vehicle mission" and "Vehicle fence", and the fences cleared.

#include "MorvikSitlStation.h"

#include "FirmwarePlugin.h"
#include "GeoFenceManager.h"
#include "GeoFenceMission.h"
#include "MissionItem.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMapPolygon.h"
#include "MorvikWaypointMission.h"
#include "VntFenceCircle.h"
#include "VntFencePolygon.h"
#include "WaypointAction.h"
#include "WaypointItem.h"
#include "../common/VntPeerSkip.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreeTolerance = 1e-7;

// ArduPilot's default simulated home.
const QGeoCoordinate kSitlHome(-35.3632610, 149.1652300, 584);

QGeoCoordinate sitlOffset(double north, double east)
{
    return QGeoCoordinate(kSitlHome.latitude() + north, kSitlHome.longitude() + east);
}

bool sitlNear(double a, double b)
{
    return std::fabs(a - b) <= kDegreeTolerance;
}

MorvikMissionController* sitlController()
{
    return MorvikSitlStation::controller();
}

} // namespace

class MorvikPlanSitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fences();
    void mission();

private:
    bool _spoken(const QString& text) { return _station.spoken(text); }
    static bool _read(PlanManager* manager) { return MorvikSitlStation::read(manager); }
    static void _makeCurrent(MorvikMission* mission) { MorvikSitlStation::makeCurrent(mission); }

    MorvikSitlStation _station;
    QPointer<Vehicle> _vehicle;
    QStringList&      _said = _station.said;
};

void MorvikPlanSitlTest::initTestCase()
{
    if (!MorvikSitlStation::missing().isEmpty()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(MorvikSitlStation::missing()));
    }
    VntTestApp::captureConsole();
    const QString error = _station.connectForMissions(0, QStringLiteral("sitl"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _vehicle = _station.vehicle();
    QVERIFY(_station.active());
    QVERIFY(_vehicle->firmwarePlugin()->homeIsFirstMissionItem());
}

void MorvikPlanSitlTest::cleanupTestCase()
{
    _station.disconnect();
}

void MorvikPlanSitlTest::fences()
{
    auto* mission = new MorvikGeoFenceMission(QStringLiteral("Fences"), sitlController());
    const QGeoCoordinate circleCenter = sitlOffset(0.0011111, 0.0022222);
    mission->createDefaultCircleFence(circleCenter, 150);
    auto* polygon = new MorvikMapPolygon;
    QList<QGeoCoordinate> vertices;
    for (int i = 0; i < 5; i++) {
        vertices << sitlOffset(0.004 * std::cos(i * 1.2566), 0.004 * std::sin(i * 1.2566));
    }
    polygon->appendVertices(vertices);
    mission->addFence(new GeoFenceMission(true, polygon, mission));
    _makeCurrent(mission);

    sitlController()->sendToVehicle();
    QVERIFY2(_spoken(QStringLiteral("fence upload success")), qPrintable(_said.join(" | ")));

    // Read back by the vehicle's own fence manager.
    GeoFenceManager* reader = _vehicle->geoFenceManager();
    QVERIFY(_read(reader));
    QCOMPARE(reader->circles().count(), 1);
    QCOMPARE(reader->circles().first()->radius()->rawValue().toDouble(), 150.0);
    QVERIFY(sitlNear(reader->circles().first()->center().latitude(), circleCenter.latitude()));
    QVERIFY(sitlNear(reader->circles().first()->center().longitude(), circleCenter.longitude()));
    QCOMPARE(reader->polygons().count(), 1);
    QCOMPARE(reader->polygons().first()->count(), 5);
    for (int i = 0; i < 5; i++) {
        const QGeoCoordinate read = reader->polygons().first()->vertexCoordinate(i);
        QVERIFY2(sitlNear(read.latitude(), vertices[i].latitude()) && sitlNear(read.longitude(), vertices[i].longitude()),
                 qPrintable(QStringLiteral("vertex %1").arg(i)));
    }

    // Downloaded into "Vehicle fence".
    sitlController()->loadFenceFromVehicle();
    QVERIFY(_spoken(QStringLiteral("fence download success")));
    auto* back = qobject_cast<MorvikGeoFenceMission*>(sitlController()->currentMission());
    QVERIFY(back);
    QCOMPARE(back->name(), QStringLiteral("Vehicle fence"));
    QCOMPARE(back->fences()->count(), 2);

    // Cleared: the vehicle holds none, and "Vehicle fence" is gone.
    sitlController()->clearFences();
    QVERIFY(_spoken(QStringLiteral("fence clear success")));
    QVERIFY(_read(reader));
    QCOMPARE(reader->circles().count() + reader->polygons().count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!sitlController()->currentMission() || sitlController()->currentMission()->name() != QStringLiteral("Vehicle fence"), kVntWaitMs);
}

void MorvikPlanSitlTest::mission()
{
    auto* mission = new MorvikWaypointMission(QStringLiteral("Route"), sitlController());
    mission->setFlightAlt(30);
    mission->setMissionFinishAcion(MorvikMission::HoverStill);
    mission->appendWaypoint(kSitlHome);
    const QList<QGeoCoordinate> points{ sitlOffset(0.0012345, 0.0001234), sitlOffset(0.0023456, -0.0014567),
                                        sitlOffset(-0.0003456, 0.0025678) };
    for (const QGeoCoordinate& point : points) {
        mission->appendWaypoint(point);
    }
    mission->waypointAt(1)->addAction(WaypointAction::CoordCmdDoSetServo);
    mission->waypointAt(2)->addAction(WaypointAction::CoordCmdDelayUntil);
    mission->setMissionLoop(2);
    QVERIFY(QMetaObject::invokeMethod(mission, "elevationQuery"));
    _makeCurrent(mission);

    QVERIFY2(_station.upload(), qPrintable(_said.join(" | ")));

    // Read back by the vehicle's own mission manager; item 0 is home there.
    MissionManager* reader = _vehicle->missionManager();
    QVERIFY(_read(reader));
    QList<const MissionItem*> waypoints;
    bool jump = false;
    for (int i = 1; i < reader->missionItems().count(); i++) {
        const MissionItem* item = reader->missionItems()[i];
        if (item->command() == 16) {
            waypoints << item;
        }
        jump = jump || (item->command() == 177 && item->param2() == 2);
    }
    QVERIFY(jump);
    QCOMPARE(waypoints.count(), 3);
    for (int i = 0; i < 3; i++) {
        QVERIFY2(sitlNear(waypoints[i]->param5(), points[i].latitude()) && sitlNear(waypoints[i]->param6(), points[i].longitude()),
                 qPrintable(QStringLiteral("waypoint %1: %2, %3").arg(i).arg(waypoints[i]->param5(), 0, 'f', 9)
                                .arg(waypoints[i]->param6(), 0, 'f', 9)));
    }

    // Downloaded into "Vehicle mission" past home and the leading speed items.
    sitlController()->loadMissionFromVehicle();
    QVERIFY(_spoken(QStringLiteral("mission download success")));
    auto* back = qobject_cast<MorvikWaypointMission*>(sitlController()->currentMission());
    QVERIFY2(back, "no mission rebuilt from the vehicle's list");
    QCOMPARE(back->name(), QStringLiteral("Vehicle mission"));
    QCOMPARE(back->wayPoints()->count(), 3);
    for (int i = 0; i < 3; i++) {
        QVERIFY(sitlNear(back->waypointAt(i)->coord().latitude(), points[i].latitude()));
        QVERIFY(sitlNear(back->waypointAt(i)->coord().longitude(), points[i].longitude()));
    }
    QCOMPARE(back->waypointAt(1)->actions().count(), 1);
    QCOMPARE(back->waypointAt(2)->actions().count(), 2);   // its delay and the loop's jump
}

VNT_TEST_APP_MAIN(MorvikPlanSitlTest)

#include "MorvikPlanSitlTest.moc"
