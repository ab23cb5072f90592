// The mission controller's in-flight status against a simulated vehicle: it
// shows InFlight only while the vehicle is armed in its mission mode with the
// mission that was uploaded current, from the start until it lands. Each row
// is a sequence of what the vehicle and the operator do, with the status the
// pages must show after each step.

#include "MorvikGeoFenceMission.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMissionController.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "VehicleTestFixture.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "mavlink_msg_extended_sys_state.h"

#include <QtTest>

#include <memory>

namespace {

constexpr uint8_t  kArmedFlag       = 128;          // MAV_MODE_FLAG_SAFETY_ARMED
constexpr uint8_t  kCustomModeFlag  = 1;            // MAV_MODE_FLAG_CUSTOM_MODE_ENABLED
constexpr uint32_t kMissionMode     = 0x04040000;   // PX4: auto, mission
constexpr uint32_t kHoldMode        = 0x03030000;   // PX4: auto, loiter (not the mission)

const QGeoCoordinate kHome(47.3977, 8.5456);

// One thing the vehicle or the operator does. Values that are left at
// "unchanged" keep what the step before set.
struct Step
{
    enum Flying { Unchanged = -1, OnGround = 0, InAir = 1 };

    int     armed    = -1;      // 1 armed, 0 disarmed
    int     mission  = -1;      // 1 in the mission mode, 0 out of it
    int     flying   = Unchanged;
    QString current;            // name of the mission made current, or empty
    QString uploaded;           // "-" nothing uploaded, a name, or empty (unchanged)
    int     expected = MorvikMissionController::Saved;
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class MorvikFlightStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void statusFollowsVehicle_data();
    void statusFollowsVehicle();

private:
    MorvikMissionController* _controller() const { return vntApp()->toolbox()->morvikMissionController(); }
    MorvikMission* _mission(const QString& name) const;
    bool _setFlying(bool flying);
    bool _setMode(bool armed, bool mission);
    QString _describe(int step, const Step& s) const;

    // Made in initTestCase, once the station exists.
    std::unique_ptr<ConnectedVehicle> _vehicleConnection;
    ConnectedVehicle*       _connected = nullptr;
    QList<MorvikMission*>   _missions;
};

void MorvikFlightStatusTest::initTestCase()
{
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    VntTestApp::captureConsole();
    _vehicleConnection = std::make_unique<ConnectedVehicle>();
    _connected = _vehicleConnection.get();
    QVERIFY(_connected->connect(41, [](SimulatedVehicle* sim) { sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept); }));
    _connected->sim->startHeartbeats(100);

    // Two routes, a mapping area and a fence (a fence is never flown).
    MorvikMissionController* controller = _controller();
    auto* routeA = new MorvikWaypointMission(QStringLiteral("Route A"), controller);
    auto* routeB = new MorvikWaypointMission(QStringLiteral("Route B"), controller);
    for (MorvikWaypointMission* route : { routeA, routeB }) {
        route->setTakeoffCoordinate(QGeoCoordinate(kHome.latitude(), kHome.longitude(), 50));
        route->appendWaypoint(kHome.atDistanceAndAzimuth(200, 45, 50));
    }
    auto* area = new MorvikMappingAreaMission(QStringLiteral("Area"), controller);
    for (int azimuth : { 45, 135, 225, 315 }) {
        area->appendVertex(kHome.atDistanceAndAzimuth(150, azimuth));
    }
    area->rebuildSinglePolygon();
    auto* fence = new MorvikGeoFenceMission(QStringLiteral("Fence"), controller);
    fence->createDefaultCircleFence(kHome, 80);
    _missions = { routeA, routeB, area, fence };
    for (MorvikMission* mission : qAsConst(_missions)) {
        controller->missions()->insert(0, mission);
    }
}

void MorvikFlightStatusTest::cleanupTestCase()
{
    MorvikMissionController* controller = _controller();
    controller->noteUploadedMissionName(QString());
    controller->setCurrentMissionIndex(-1);
    for (MorvikMission* mission : qAsConst(_missions)) {
        const int index = controller->missions()->indexOf(mission);
        if (index >= 0) {
            controller->missions()->removeAt(index);
        }
        delete mission;
    }
    _missions.clear();
    _vehicleConnection.reset();
    VntTestApp::releaseConsole();
}

// Every row starts with the vehicle disarmed on the ground out of its
// mission mode, route A current and nothing uploaded.
void MorvikFlightStatusTest::init()
{
    QVERIFY(_connected && _connected->vehicle);
    _controller()->noteUploadedMissionName(QString());
    _controller()->setCurrentMissionIndex(_controller()->missions()->indexOf(_mission(QStringLiteral("Route A"))));
    QVERIFY(_setMode(false, false));
    QVERIFY(_setFlying(false));
    QTRY_COMPARE(_controller()->missionStatus(), int(MorvikMissionController::Saved));
}

MorvikMission* MorvikFlightStatusTest::_mission(const QString& name) const
{
    for (MorvikMission* mission : _missions) {
        if (mission->name() == name) {
            return mission;
        }
    }
    return nullptr;
}

bool MorvikFlightStatusTest::_setFlying(bool flying)
{
    mavlink_extended_sys_state_t state {};
    state.landed_state = flying ? 2 : 1;      // MAV_LANDED_STATE_IN_AIR, ON_GROUND
    Vehicle* vehicle = _connected->vehicle;
    return _connected->deliver(MAVLINK_MSG_ID_EXTENDED_SYS_STATE, SimulatedVehicle::payloadOf(state))
        && QTest::qWaitFor([&]() { return vehicle->flying() == flying; }, kVntWaitMs);
}

bool MorvikFlightStatusTest::_setMode(bool armed, bool mission)
{
    _connected->sim->setCustomMode(mission ? kMissionMode : kHoldMode);
    _connected->sim->setBaseMode(quint8(kCustomModeFlag | (armed ? kArmedFlag : 0)));
    Vehicle* vehicle = _connected->vehicle;
    return QTest::qWaitFor([&]() {
        return vehicle->armed() == armed && (vehicle->flightMode() == vehicle->missionFlightMode()) == mission;
    }, kVntWaitMs);
}

QString MorvikFlightStatusTest::_describe(int step, const Step& s) const
{
    Vehicle* vehicle = _connected->vehicle;
    return QStringLiteral("step %1: armed %2, mode \"%3\", flying %4, current \"%5\", uploaded \"%6\": status %7, wanted %8")
        .arg(step + 1).arg(vehicle->armed()).arg(vehicle->flightMode()).arg(vehicle->flying())
        .arg(_controller()->currentMission() ? _controller()->currentMission()->name() : QString())
        .arg(_controller()->latestUpLoadMissionName()).arg(_controller()->missionStatus()).arg(s.expected);
}

void MorvikFlightStatusTest::statusFollowsVehicle_data()
{
    QTest::addColumn<QList<Step>>("steps");
    const int inFlight = MorvikMissionController::InFlight;
    const int saved = MorvikMissionController::Saved;
    auto step = [](int armed, int mission, int flying, const QString& current, const QString& uploaded, int expected) {
        Step s;
        s.armed = armed;
        s.mission = mission;
        s.flying = flying;
        s.current = current;
        s.uploaded = uploaded;
        s.expected = expected;
        return s;
    };
    const int same = -1;

    // Started: armed in the mission mode, still on the ground.
    QTest::newRow("started, not yet off the ground")
        << QList<Step>{ step(1, 1, Step::OnGround, QString(), "Route A", inFlight) };
    QTest::newRow("flying the uploaded route")
        << QList<Step>{ step(1, 1, Step::OnGround, QString(), "Route A", inFlight),
                        step(same, same, Step::InAir, QString(), QString(), inFlight) };
    // Sits armed on the ground after the flight: over.
    QTest::newRow("landed, still armed in the mission mode")
        << QList<Step>{ step(1, 1, Step::OnGround, QString(), "Route A", inFlight),
                        step(same, same, Step::InAir, QString(), QString(), inFlight),
                        step(same, same, Step::OnGround, QString(), QString(), saved) };
    QTest::newRow("landed, the route made current again")
        << QList<Step>{ step(1, 1, Step::InAir, QString(), "Route A", inFlight),
                        step(same, same, Step::OnGround, QString(), QString(), saved),
                        step(same, same, Step::Unchanged, "Route B", QString(), saved),
                        step(same, same, Step::Unchanged, "Route A", QString(), saved) };
    QTest::newRow("disarmed after landing and armed again: a new start")
        << QList<Step>{ step(1, 1, Step::InAir, QString(), "Route A", inFlight),
                        step(same, same, Step::OnGround, QString(), QString(), saved),
                        step(0, same, Step::Unchanged, QString(), QString(), saved),
                        step(1, same, Step::Unchanged, QString(), QString(), inFlight) };
    // The vehicle flies what was uploaded, not what the page shows.
    QTest::newRow("another route made current in flight")
        << QList<Step>{ step(1, 1, Step::InAir, QString(), "Route A", inFlight),
                        step(same, same, Step::Unchanged, "Route B", QString(), saved),
                        step(same, same, Step::Unchanged, "Area", QString(), saved),
                        step(same, same, Step::Unchanged, "Route A", QString(), inFlight) };
    QTest::newRow("another route current from the start")
        << QList<Step>{ step(1, 1, Step::OnGround, "Route B", "Route A", saved),
                        step(same, same, Step::InAir, QString(), QString(), saved) };
    QTest::newRow("nothing uploaded")
        << QList<Step>{ step(1, 1, Step::InAir, QString(), "-", saved) };
    QTest::newRow("a mapping area uploaded and current")
        << QList<Step>{ step(1, 1, Step::InAir, "Area", "Area", inFlight) };
    QTest::newRow("a fence is never flown")
        << QList<Step>{ step(1, 1, Step::InAir, "Fence", "Fence", saved) };
    QTest::newRow("out of the mission mode")
        << QList<Step>{ step(1, 0, Step::InAir, QString(), "Route A", saved),
                        step(same, 1, Step::Unchanged, QString(), QString(), inFlight),
                        step(same, 0, Step::Unchanged, QString(), QString(), saved) };
    QTest::newRow("disarmed in the mission mode")
        << QList<Step>{ step(0, 1, Step::OnGround, QString(), "Route A", saved) };
}

void MorvikFlightStatusTest::statusFollowsVehicle()
{
    QFETCH(QList<Step>, steps);
    MorvikMissionController* controller = _controller();
    bool armed = false;
    bool mission = false;
    for (int i = 0; i < steps.count(); i++) {
        const Step& s = steps.at(i);
        if (!s.uploaded.isEmpty()) {
            controller->noteUploadedMissionName(s.uploaded == QLatin1String("-") ? QString() : s.uploaded);
        }
        if (!s.current.isEmpty()) {
            QVERIFY(_mission(s.current));
            controller->setCurrentMissionIndex(controller->missions()->indexOf(_mission(s.current)));
        }
        armed = s.armed >= 0 ? s.armed == 1 : armed;
        mission = s.mission >= 0 ? s.mission == 1 : mission;
        QVERIFY2(_setMode(armed, mission), qPrintable(_describe(i, s)));
        if (s.flying != Step::Unchanged) {
            QVERIFY2(_setFlying(s.flying == Step::InAir), qPrintable(_describe(i, s)));
        }
        // The status is worked out one turn of the event loop after the
        // change that it follows; nothing else is waited for, so that a
        // status that should not change is caught at once.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY2(controller->missionStatus() == s.expected, qPrintable(_describe(i, s)));
    }
}

VNT_TEST_APP_MAIN(MorvikFlightStatusTest)
#include "MorvikFlightStatusTest.moc"
