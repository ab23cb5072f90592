// An upload while the vehicle flies its mission, against ArduPilot's copter
// simulator: a route uploaded through the vendor's mission controller, a
// guided takeoff, Auto; then the station says that another upload would
// change the mission in flight (naming the vehicle), the operator confirms
// and a second route replaces the first. The fly view's plan and the plan
// view's plan (both read from the vehicle's own mission manager) must then
// show the second route, with no item and no home at 0, 0; the texts the
// vehicle repeats in turn while its mission changes make one line each. Skipped
// with a message when the simulator is absent.

#include "MorvikSitlStation.h"

#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "MorvikWaypointMission.h"
#include "PlanMasterController.h"
#include "SimpleMissionItem.h"
#include "UASMessageHandler.h"
#include "VisualMissionItem.h"

#include "../common/VntPeerSkip.h"


#include <cmath>
#include <cstdio>

namespace {

constexpr int      kUploadSitlInstance   = 91;       // this test's own simulator ports
constexpr int      kUploadSettleMsecs    = 240000;   // the estimator settles in 20-40 s unloaded
constexpr int      kUploadMoveMsecs      = 120000;
constexpr int      kUploadCmdWaypoint    = 16;
// A plan of these routes is a few kilometres long; a home or an item at 0, 0
// makes it some 15,000 km.
constexpr double   kUploadPlanLimitMetres = 20000;

// ArduPilot's default simulated home.
const QGeoCoordinate kUploadHome(-35.3632610, 149.1652300, 584);

QGeoCoordinate uploadOffset(double north, double east)
{
    return QGeoCoordinate(kUploadHome.latitude() + north, kUploadHome.longitude() + east);
}

void uploadReport(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// The NAV_WAYPOINT places of a plan, in order.
QList<QGeoCoordinate> planWaypoints(MissionController* mission)
{
    QList<QGeoCoordinate> places;
    QmlObjectListModel* items = mission->visualItems();
    for (int i = 0; items && i < items->count(); i++) {
        auto* simple = qobject_cast<SimpleMissionItem*>(items->get(i));
        if (simple && simple->command() == kUploadCmdWaypoint) {
            places << simple->coordinate();
        }
    }
    return places;
}

// Whether the plan's waypoints are route, within 1e-6 degrees.
bool showsRoute(MissionController* mission, const QList<QGeoCoordinate>& route)
{
    const QList<QGeoCoordinate> places = planWaypoints(mission);
    if (places.count() != route.count()) {
        return false;
    }
    for (int i = 0; i < route.count(); i++) {
        if (std::fabs(places[i].latitude() - route[i].latitude()) > 1e-6
            || std::fabs(places[i].longitude() - route[i].longitude()) > 1e-6) {
            return false;
        }
    }
    return true;
}

// The first item of a plan placed at 0, 0 (home included), or "".
QString placeAtZero(MissionController* mission)
{
    QmlObjectListModel* items = mission->visualItems();
    for (int i = 0; items && i < items->count(); i++) {
        auto* item = qobject_cast<VisualMissionItem*>(items->get(i));
        if (item && item->specifiesCoordinate() && item->coordinate().isValid()
            && std::fabs(item->coordinate().latitude()) < 1e-9 && std::fabs(item->coordinate().longitude()) < 1e-9) {
            return QStringLiteral("item %1 (%2)").arg(i).arg(item->commandName());
        }
    }
    return QString();
}

} // namespace

class MorvikUploadInFlightSitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void uploadWhileFlyingAuto();

private:

    MorvikSitlStation _station;
    QPointer<Vehicle> _vehicle;
    QStringList&      _said = _station.said;
    MorvikSitlFlightWatch _watch;
};

void MorvikUploadInFlightSitlTest::initTestCase()
{
    if (!MorvikSitlStation::missing().isEmpty()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(MorvikSitlStation::missing()));
    }
    VntTestApp::captureConsole();
    const QString error = _station.connectForMissions(kUploadSitlInstance, QStringLiteral("sitl-upload-in-flight"),
                                                      [this](Vehicle* vehicle) {
        _vehicle = vehicle;
        _watch.watch(vehicle);
    });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(_station.active());
}

void MorvikUploadInFlightSitlTest::cleanupTestCase()
{
    _station.disconnect();
}

void MorvikUploadInFlightSitlTest::uploadWhileFlyingAuto()
{
    MorvikMissionController* controller = MorvikSitlStation::controller();

    // The fly view's plan and the plan view's plan, as the window makes them.
    PlanMasterController flyView;
    flyView.setFlyView(true);
    flyView.start();
    PlanMasterController planView;
    planView.start();

    // The first route, uploaded and flown in Auto.
    const QList<QGeoCoordinate> first{ uploadOffset(0.004, 0), uploadOffset(0.004, 0.004), uploadOffset(0, 0.004) };
    MorvikSitlStation::makeCurrent(MorvikSitlStation::hoverRoute(QStringLiteral("First"), kUploadHome, first));
    QVERIFY(!controller->uploadChangesFlyingMission());   // on the ground: no question
    QVERIFY2(_station.upload(), qPrintable(_said.join(" | ")));
    QVERIFY2(QTest::qWaitFor([&]() { return showsRoute(flyView.missionController(), first); }, MorvikSitlStation::kTransferMsecs),
             "the fly view never showed the first route");

    const QString airborne = _watch.takeOff(_vehicle, kUploadSettleMsecs, kUploadMoveMsecs);
    QVERIFY2(airborne.isEmpty(), qPrintable(airborne));
    _vehicle->setFlightMode(QStringLiteral("Auto"));
    QVERIFY(QTest::qWaitFor([&]() { return _vehicle->flightMode() == QStringLiteral("Auto"); }, MorvikSitlStation::kTransferMsecs));
    const int firstWaypoint = controller->getWaypointSeqFromMission(1);
    QVERIFY2(QTest::qWaitFor([&]() { return _watch.current() >= firstWaypoint; }, kUploadMoveMsecs),
             qPrintable(QStringLiteral("MISSION_CURRENT %1").arg(_watch.current())));

    // A second route while it flies the first: the station asks first.
    const QList<QGeoCoordinate> second{ uploadOffset(-0.003, -0.002), uploadOffset(-0.004, 0.001),
                                        uploadOffset(-0.001, 0.003), uploadOffset(0.001, 0.001) };
    MorvikSitlStation::makeCurrent(MorvikSitlStation::hoverRoute(QStringLiteral("Second"), kUploadHome, second));
    QVERIFY(controller->uploadChangesFlyingMission());
    QCOMPARE(controller->flyingUploadPrompt(),
             QStringLiteral("Vehicle 1 is flying its mission. Uploading \"Second\" changes its mission in flight."));

    // Confirmed: sent.
    _said.clear();
    QVERIFY2(_station.upload(), qPrintable(_said.join(" | ")));

    // Both views show the second route, read from the vehicle.
    QVERIFY2(QTest::qWaitFor([&]() { return showsRoute(flyView.missionController(), second); }, MorvikSitlStation::kTransferMsecs),
             "the fly view kept another route than the vehicle's");
    QVERIFY2(QTest::qWaitFor([&]() { return showsRoute(planView.missionController(), second); }, MorvikSitlStation::kTransferMsecs),
             "the plan view kept another route than the vehicle's");
    for (PlanMasterController* view : { &flyView, &planView }) {
        MissionController* mission = view->missionController();
        QVERIFY2(placeAtZero(mission).isEmpty(), qPrintable(placeAtZero(mission)));
        QVERIFY2(mission->missionDistance() < kUploadPlanLimitMetres,
                 qPrintable(QStringLiteral("plan of %1 m").arg(mission->missionDistance())));
        const QGeoCoordinate home = mission->visualItems()->value<VisualMissionItem*>(0)->coordinate();
        QVERIFY2(home.distanceTo(kUploadHome) < 1000, qPrintable(home.toString()));
    }
    uploadReport(QStringLiteral("plan after the upload in flight: %1 m").arg(planView.missionController()->missionDistance()));

    // The vehicle goes on flying the new mission; the texts it repeats, in
    // turn with others, make one line each: two lines of one text are a
    // quiet repeat window apart.
    QTest::qWait(5000);
    const QList<UASMessage> lines = vntApp()->toolbox()->uasMessageHandler()->messages();
    for (int i = 0; i < lines.count(); i++) {
        for (int j = i + 1; j < lines.count(); j++) {
            QVERIFY2(!(lines[i].text == lines[j].text && lines[i].severity == lines[j].severity
                       && lines[i].componentId == lines[j].componentId
                       && lines[j].receivedMs - lines[i].receivedMs <= UASMessageHandler::repeatWindowMs),
                     qPrintable(QStringLiteral("lines %1 and %2: %3").arg(i).arg(j).arg(lines[j].text)));
        }
    }
    for (const UASMessage& line : lines) {
        if (line.formattedText.contains(QChar(0x00d7))) {
            uploadReport(QStringLiteral("collapsed: %1").arg(line.formattedText));
        }
    }

    _vehicle->guidedModeLand();
}

VNT_TEST_APP_MAIN(MorvikUploadInFlightSitlTest)

#include "MorvikUploadInFlightSitlTest.moc"
