// The fly view and the vendor mission page against ArduPilot's copter
// simulator, in the station's window:
//
//   - another sender replaces the vehicle's mission behind the station's
//     back; "Load mission from vehicle" on the vendor page reads the new one,
//     and from then on the fly view draws that mission's waypoints, and none
//     of the mission the vehicle held before;
//   - while the vehicle flies its uploaded mission in Auto, "Edit" and
//     "Exit" on the page keep "Stop mission" (during the edit and after it)
//     and the current-waypoint mark, and "Stop mission" then stops the
//     vehicle's mission.
//
// Skipped with a message when the simulator is absent.

#include "MorvikSitlStation.h"

#include "MissionController.h"
#include "MissionItem.h"
#include "MorvikWaypointMission.h"
#include "PlanMasterController.h"
#include "SimpleMissionItem.h"
#include "VisualMissionItem.h"
#include "VntFlyViewMap.h"
#include "VntQmlTestHelpers.h"

#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

namespace {

constexpr int      kFlyViewSitlInstance  = 96;       // this test's own simulator ports
constexpr int      kFlyViewSettleMsecs   = 240000;   // the estimator settles in 20-40 s unloaded
constexpr int      kFlyViewMoveMsecs     = 120000;
constexpr int      kFlyViewCmdWaypoint   = 16;
constexpr int      kFlyViewCmdTakeoff    = 22;
constexpr int      kFlyViewFrameGlobal   = 0;
constexpr int      kFlyViewFrameRelative = 3;
// A marker counts as drawn at a place within this many pixels of it.
constexpr double   kFlyViewPlacePixels   = 4;

// ArduPilot's default simulated home.
const QGeoCoordinate kFlyViewHome(-35.3632610, 149.1652300, 584);

// To 1e-6 degrees, as compared with what the vehicle holds.
QGeoCoordinate flyViewOffset(double north, double east)
{
    return QGeoCoordinate(std::round((kFlyViewHome.latitude() + north) * 1e6) / 1e6,
                          std::round((kFlyViewHome.longitude() + east) * 1e6) / 1e6);
}

} // namespace

class MorvikFlyViewSitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void vendorDownloadRedrawsFlyView();
    void editInFlightKeepsStop();

private:
    QQuickWindow* _window() const { return qobject_cast<QQuickWindow*>(VntTestApp::mainWindow()); }
    QObject*      _item(const QString& name) const { return VntQmlTest::findItem(_window()->contentItem(), name); }
    QQuickItem*   _quickItem(const QString& name) const { return qobject_cast<QQuickItem*>(_item(name)); }
    QQuickItem*   _flyMap() const { return VntFlyViewMap::qtMap(_window()->contentItem()); }
    // Shown: visible, with a size, every ancestor visible.
    static bool   _shown(const QQuickItem* item) { return item && item->isVisible() && item->width() > 0 && item->height() > 0; }
    // The fly view's markers of the vehicle's mission drawn (shown) within
    // kFlyViewPlacePixels of place, by name; the map is moved there first.
    QStringList   _flyMarkersAt(const QGeoCoordinate& place);
    // Whether a marker is drawn at place once the fly view's mission layer
    // has made its markers (a few at a time).
    bool          _drawnAt(const QGeoCoordinate& place);
    // The NAV_WAYPOINT places of a plan, in order, to 1e-6 degrees.
    static QList<QGeoCoordinate> _waypointPlaces(MissionController* mission);
    void          _mouseClick(QQuickItem* item);
    void          _slide(QQuickItem* slider);
    // The simulator in the air in Guided, 10 m up; empty on success.

    MorvikSitlStation _station;
    QPointer<Vehicle> _vehicle;
    QStringList&      _said = _station.said;
    MorvikSitlFlightWatch _watch;
};

void MorvikFlyViewSitlTest::initTestCase()
{
    if (!MorvikSitlStation::missing().isEmpty()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(MorvikSitlStation::missing()));
    }
    VntTestApp::captureConsole();
    VntTestApp::startUserInterface();
    QVERIFY(_window());
    _window()->resize(1024, 600);
    const QString error = _station.connectForMissions(kFlyViewSitlInstance, QStringLiteral("sitl-fly-view"), [this](Vehicle* vehicle) {
        _vehicle = vehicle;
        _watch.watch(vehicle);
    });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(_station.active());
    QVERIFY(QTest::qWaitFor([this]() { return _flyMap() && _flyMap()->property("mapReady").toBool(); }, kVntWaitMs));
}

void MorvikFlyViewSitlTest::cleanupTestCase()
{
    _station.disconnect();
}

QStringList MorvikFlyViewSitlTest::_flyMarkersAt(const QGeoCoordinate& place)
{
    QQuickItem* map = _flyMap();
    if (!map) {
        return { QStringLiteral("no map") };
    }
    map->setProperty("center", QVariant::fromValue(place));
    map->setProperty("zoomLevel", 16);
    // A map item takes its place on the map's next polish.
    QTest::qWait(200);
    const QPointF expected = VntFlyViewMap::scenePoint(map, place);
    QStringList found;
    VntQmlTest::visitItems(map, [&](QObject* object) {
        auto* marker = qobject_cast<QQuickItem*>(object);
        if (marker && marker->objectName().startsWith(QLatin1String("missionItemIndicator_")) && _shown(marker)) {
            const QPointF anchor = marker->mapToScene(marker->property("anchorPoint").toPointF());
            if (std::hypot(anchor.x() - expected.x(), anchor.y() - expected.y()) <= kFlyViewPlacePixels) {
                found << marker->objectName();
            }
        }
        return false;
    });
    return found;
}

bool MorvikFlyViewSitlTest::_drawnAt(const QGeoCoordinate& place)
{
    return QTest::qWaitFor([&]() {
        QObject* layer = _item(QStringLiteral("flyMissionLayer"));
        return layer && layer->property("visualsComplete").toBool() && !_flyMarkersAt(place).isEmpty();
    }, kVntWaitMs);
}

QList<QGeoCoordinate> MorvikFlyViewSitlTest::_waypointPlaces(MissionController* mission)
{
    QList<QGeoCoordinate> places;
    QmlObjectListModel* items = mission->visualItems();
    for (int i = 0; items && i < items->count(); i++) {
        auto* simple = qobject_cast<SimpleMissionItem*>(items->get(i));
        if (simple && simple->command() == kFlyViewCmdWaypoint) {
            const QGeoCoordinate at = simple->coordinate();
            places << QGeoCoordinate(std::round(at.latitude() * 1e6) / 1e6, std::round(at.longitude() * 1e6) / 1e6);
        }
    }
    return places;
}

void MorvikFlyViewSitlTest::_mouseClick(QQuickItem* item)
{
    QVERIFY(item);
    QTest::mouseClick(_window(), Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void MorvikFlyViewSitlTest::_slide(QQuickItem* slider)
{
    QVERIFY(slider);
    const double y = slider->height() / 2;
    const QPoint from = slider->mapToScene(QPointF(y, y)).toPoint();
    const QPoint to = slider->mapToScene(QPointF(slider->width() - y, y)).toPoint();
    QTest::mousePress(_window(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; step++) {
        QTest::mouseMove(_window(), from + (to - from) * step / 10);
    }
    QTest::mouseRelease(_window(), Qt::LeftButton, Qt::NoModifier, to);
}

void MorvikFlyViewSitlTest::vendorDownloadRedrawsFlyView()
{
    MorvikMissionController* controller = MorvikSitlStation::controller();
    QMetaObject::invokeMethod(_window(), "showFlyView");

    // The station's own upload: the fly view draws it.
    const QList<QGeoCoordinate> before{ flyViewOffset(0.003, 0), flyViewOffset(0.003, 0.003), flyViewOffset(0, 0.003) };
    MorvikSitlStation::makeCurrent(MorvikSitlStation::hoverRoute(QStringLiteral("Before"), kFlyViewHome, before));
    QVERIFY2(_station.upload(), qPrintable(_said.join(" | ")));
    auto* flyPlan = qobject_cast<PlanMasterController*>(_item(QStringLiteral("flyPlanMasterController")));
    QVERIFY(flyPlan);
    MissionController* flyMission = flyPlan->missionController();
    // After the upload the vehicle's own mission manager reads it back.
    QVERIFY(QTest::qWaitFor([&]() { return _waypointPlaces(flyMission) == before; }, MorvikSitlStation::kTransferMsecs));
    for (const QGeoCoordinate& place : before) {
        QVERIFY2(_drawnAt(place), qPrintable(QStringLiteral("nothing drawn at %1").arg(place.toString())));
    }

    // Another sender replaces it: ArduPilot's home, a takeoff, four waypoints.
    const QList<QGeoCoordinate> after{ flyViewOffset(-0.002, -0.002), flyViewOffset(-0.004, 0.001),
                                       flyViewOffset(-0.001, 0.004), flyViewOffset(0.001, -0.003) };
    PlanManager other(_vehicle, PlanManager::MissionPlan);
    QList<MissionItem*> items{ new MissionItem(0, kFlyViewCmdWaypoint, kFlyViewFrameGlobal, 0, 0, 0, 0, kFlyViewHome.latitude(),
                                               kFlyViewHome.longitude(), kFlyViewHome.altitude(), true, false),
                               new MissionItem(1, kFlyViewCmdTakeoff, kFlyViewFrameRelative, 0, 0, 0, 0, 0, 0, 20, true, false) };
    for (const QGeoCoordinate& place : after) {
        items << new MissionItem(items.count(), kFlyViewCmdWaypoint, kFlyViewFrameRelative, 0, 0, 0, 0, place.latitude(),
                                 place.longitude(), 20, true, false);
    }
    QString error;
    QVERIFY2(VntSitlStation::transfer(&other, [&]() { other.writeMissionItems(items); }, error, MorvikSitlStation::kTransferMsecs),
             qPrintable(error));
    // Unknown to the station so far: the fly view still draws the old mission.
    QVERIFY(_drawnAt(before.first()));

    // "Load mission from vehicle" on the vendor page.
    _said.clear();
    controller->loadMissionFromVehicle();
    QVERIFY2(_station.spoken(QStringLiteral("mission download success")), qPrintable(_said.join(" | ")));
    auto* downloaded = qobject_cast<MorvikWaypointMission*>(controller->currentMission());
    QVERIFY(downloaded);
    QCOMPARE(downloaded->waypointCount(), after.count());

    // Every view draws the mission the vehicle holds: the fly view took the
    // list read (home, takeoff and four waypoints) as the page did, ...
    QCOMPARE(flyMission->missionItemCount(), after.count() + 2);
    QVERIFY(QTest::qWaitFor([&]() { return _waypointPlaces(flyMission) == after; }, kVntWaitMs));
    // ... and draws its markers on the new waypoints, none on the old ones.
    for (const QGeoCoordinate& place : after) {
        QVERIFY2(_drawnAt(place), qPrintable(QStringLiteral("nothing drawn at %1").arg(place.toString())));
    }
    for (const QGeoCoordinate& place : before) {
        const QStringList stale = _flyMarkersAt(place);
        QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("%1 still drawn at %2").arg(stale.join(", "), place.toString())));
    }

    controller->deleteMisson(controller->currentMissionIndex());
}

void MorvikFlyViewSitlTest::editInFlightKeepsStop()
{
    MorvikMissionController* controller = MorvikSitlStation::controller();
    QMetaObject::invokeMethod(_window(), "showFlyView");

    // A route uploaded from the page and flown in Auto.
    const QList<QGeoCoordinate> route{ flyViewOffset(0.004, 0), flyViewOffset(0.004, 0.004), flyViewOffset(0, 0.004) };
    auto* mission = MorvikSitlStation::hoverRoute(QStringLiteral("Flown"), kFlyViewHome, route);
    MorvikSitlStation::makeCurrent(mission);
    _said.clear();
    QVERIFY2(_station.upload(), qPrintable(_said.join(" | ")));
    const QString airborne = _watch.takeOff(_vehicle, kFlyViewSettleMsecs, kFlyViewMoveMsecs);
    QVERIFY2(airborne.isEmpty(), qPrintable(airborne));
    // The simulator refuses takeoffs until its checks pass: the station
    // said so in its message dialog, one refusal after the other.
    QObject* messages = _item(QStringLiteral("messageDialog"));
    QVERIFY(messages);
    QElapsedTimer closing;
    closing.start();
    while (closing.elapsed() < kVntWaitMs && (messages->property("opened").toBool() || messages->property("visible").toBool())) {
        QMetaObject::invokeMethod(messages, "close");
        QTest::qWait(100);
    }
    QVERIFY(!messages->property("visible").toBool());
    _vehicle->setFlightMode(QStringLiteral("Auto"));
    QVERIFY(QTest::qWaitFor([&]() { return _vehicle->flightMode() == QStringLiteral("Auto"); }, MorvikSitlStation::kTransferMsecs));
    const int first = controller->getWaypointSeqFromMission(1);
    QVERIFY2(QTest::qWaitFor([&]() { return _watch.current() >= first; }, kFlyViewMoveMsecs),
             qPrintable(QStringLiteral("MISSION_CURRENT %1").arg(_watch.current())));
    QVERIFY(QTest::qWaitFor([&]() { return controller->missionStatus() == MorvikMissionController::InFlight; }, kVntWaitMs));

    auto stopButton = [this]() { return _quickItem(QStringLiteral("stopMissionButton")); };
    // The mark of the waypoint flown to: its marker's label, "current".
    auto marked = [this, controller]() {
        QObject* marker = _item(QStringLiteral("waypointMarker_%1").arg(controller->currentWayPointIndex()));
        QObject* label = marker ? marker->property("sourceItem").value<QObject*>() : nullptr;
        return label && label->property("current").toBool() && _shown(qobject_cast<QQuickItem*>(label));
    };
    QVERIFY(QTest::qWaitFor([&]() { return _shown(stopButton()); }, kVntWaitMs));
    QVERIFY(QTest::qWaitFor(marked, kVntWaitMs));

    // "Edit": the stop stays offered while the route is edited.
    QObject* edit = _item(QStringLiteral("missionEditButton"));
    QVERIFY(edit);
    QVERIFY(QMetaObject::invokeMethod(edit, "clicked"));
    QCOMPARE(controller->missionStatus(), int(MorvikMissionController::EdittingNoChanged));
    QTest::qWait(300);
    QVERIFY2(_shown(stopButton()), "\"Stop mission\" gone during the edit");

    // "Exit" without a change: in flight again, with the stop and the mark.
    QObject* exit = _item(QStringLiteral("missionExitButton"));
    QVERIFY(exit);
    QVERIFY(QMetaObject::invokeMethod(exit, "clicked"));
    // The status follows the vehicle again a turn of the event loop later.
    QTest::qWait(300);
    QCOMPARE(controller->missionStatus(), int(MorvikMissionController::InFlight));
    QCOMPARE(controller->latestUpLoadMissionName(), mission->name());
    QVERIFY(_shown(stopButton()));
    QVERIFY(QTest::qWaitFor(marked, kVntWaitMs));
    QCOMPARE(_vehicle->flightMode(), QStringLiteral("Auto"));

    // "Stop mission", slid to confirm: the vehicle leaves its mission and holds.
    _mouseClick(stopButton());
    QObject* confirm = _item(QStringLiteral("stopMissionConfirm"));
    QVERIFY(confirm);
    QVERIFY(QTest::qWaitFor([&]() { return confirm->property("opened").toBool(); }, kVntWaitMs));
    auto* slider = _quickItem(QStringLiteral("stopMissionSlider"));
    QVERIFY(slider);
    QVERIFY(QTest::qWaitFor([&]() { return _shown(slider) && slider->width() > slider->height() * 2; }, kVntWaitMs));
    _slide(slider);
    QVERIFY2(QTest::qWaitFor([&]() { return _vehicle->flightMode() != QStringLiteral("Auto"); }, MorvikSitlStation::kTransferMsecs),
             qPrintable(_vehicle->flightMode()));
    QVERIFY(QTest::qWaitFor([&]() { return controller->missionStatus() == MorvikMissionController::Saved; }, kVntWaitMs));
    QVERIFY(QTest::qWaitFor([&]() { return !_shown(stopButton()); }, kVntWaitMs));

    _vehicle->guidedModeLand();
}

VNT_TEST_APP_MAIN(MorvikFlyViewSitlTest)

#include "MorvikFlyViewSitlTest.moc"
