// A vehicle holding a mission with a waypoint at the limits of what MAVLink
// carries (MapCoordinateLimits.h) connects to the real station: its mission
// is read into the plan view, shown in the fly view and read onto the
// vendor mission page. For each, the longest turn of the window thread's
// event loop (its own CPU time) until the mission is shown, minimum, median
// and maximum over several runs; fails when a median reaches kVntLiveMs, a
// frame the user notices. MapCoordinateLimitsWindowTest holds the window
// only to a stall of seconds, on any machine, and checks what is drawn.

#include "../Vehicle/VehicleTestFixture.h"

#include "MapCoordinateLimits.h"

#include "MorvikMissionController.h"
#include "MorvikWaypointMission.h"
#include "PlanMasterController.h"
#include "VntApplication.h"
#include "VntQmlTestHelpers.h"
#include "VntStallMeter.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WindowStallProbe.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

using namespace MapCoordinateLimits;

// Measures one row per limit coordinate, each over several runs on the one window that
// initTestCase opens. A run starts from an emptied plan with no vehicle left, then takes three
// measures that build on each other: the vehicle connects and its plan is read, the fly view is
// opened on it, and the vendor page loads it while the vehicle is still connected. The lookups
// find views and controllers by object name or property, and _longestTurn times each step until
// its result shows. The medians are judged only after all runs of the row.
class MapCoordinateLimitsBenchmark : public QObject
{
    Q_OBJECT

private:
    QQuickWindow* _window = nullptr;

    QObject* _item(const QString& name) const { return VntQmlTest::findItem(_window->contentItem(), name); }
    QQuickItem* _planView() const { return qobject_cast<QQuickItem*>(_item(QStringLiteral("planView"))); }
    QObject* _flyView() const { return _window->property("flyView").value<QObject*>(); }

    // Null while the plan view or its controller is not there yet, which lets initTestCase poll
    // it; the rows use the result unchecked and rely on that wait.
    MissionController* _planMission() const
    {
        QQuickItem* view = _planView();
        auto* master = view ? qobject_cast<PlanMasterController*>(view->property("planMasterController").value<QObject*>()) : nullptr;
        return master ? master->missionController() : nullptr;
    }

    // The fly view has a plan controller of its own, so its mission is awaited separately from the
    // plan view's.
    MissionController* _flyMission() const
    {
        auto* master = qobject_cast<PlanMasterController*>(_item(QStringLiteral("flyPlanMasterController")));
        return master ? master->missionController() : nullptr;
    }

    // The longest turn of the event loop, ms of the thread's CPU, while work
    // runs until awaited() is empty; -1 when it did not come within kVntWaitMs.
    double _longestTurn(const std::function<void()>& work, const std::function<QString()>& awaited)
    {
        WindowStallProbe probe(_window, 1);
        probe.start();
        // Called with the probe already running, so the work itself falls within the measure.
        work();
        const bool finished = QTest::qWaitFor([&]() { return awaited().isEmpty(); }, kVntWaitMs);
        // Frames drawn with the result in view count too.
        QTest::qWait(300);
        probe.stop();
        // A turn's time cannot be negative, so -1 stays distinct from every real figure, and the
        // caller's check for >= 0 catches it.
        return finished ? probe.longestTurnCpuMsecs() : -1;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        _window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(_window);
        _window->resize(1600, 1000);
        QMetaObject::invokeMethod(_window, "showPlanView");
        QVERIFY(QTest::qWaitFor([this]() { return _planView() && _planMission(); }, kVntWaitMs));
    }

    void cleanupTestCase()
    {
        VntTestApp::releaseConsole();
    }

    void vehicleMissionAtLimits_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("floatItems");
        QTest::newRow("south pole")        << -90.0 << 149.1652 << false;
        QTest::newRow("antimeridian east") << -35.3633 << 180.0 << false;
        // 214.7483647 × 10^7 is 2147483647, the largest int32, so degE7 passes it on without
        // clamping.
        QTest::newRow("int32 largest")     << 214.7483647 << 214.7483647 << false;
        // NaN has no int32 form, so this row sends its items as floats.
        QTest::newRow("float NaN")         << std::numeric_limits<double>::quiet_NaN() << std::numeric_limits<double>::quiet_NaN() << true;
    }

    void vehicleMissionAtLimits()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, floatItems);
        const int runs = qEnvironmentVariableIsSet("VNT_BENCH_RUNS") ? qEnvironmentVariableIntValue("VNT_BENCH_RUNS") : 5;
        const QList<SimulatedMissionServer::Item> plan = planWith(latitude, longitude, floatItems);
        MorvikMissionController* vendor = vntApp()->toolbox()->morvikMissionController();
        std::vector<double> planTurn, flyTurn, vendorTurn;
        for (int run = 0; run < runs; run++) {
            QMetaObject::invokeMethod(_window, "showPlanView");
            MissionController* planMission = _planMission();
            qobject_cast<PlanMasterController*>(_planView()->property("planMasterController").value<QObject*>())->removeAll();
            // An emptied plan still counts one visual item. The four items of plan are therefore
            // complete at 5, the plan.count() + 1 awaited below.
            QVERIFY(QTest::qWaitFor([&]() { return planMission->visualItems()->count() == 1; }, kVntWaitMs));
            // The previous run's vehicle ended with its loop scope; the station must have dropped
            // it before the next one connects.
            QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, kVntWaitMs));
            // Lets work left over from the clearing run out before the first measure.
            QTest::qWait(300);

            // Lives to the end of the loop body, as the vendor page reads from it last.
            ConnectedVehicle vehicle;
            bool connected = false;
            planTurn.push_back(_longestTurn([&]() {
                // Each run gets its own id: 2 for the first, 6 for the fifth.
                connected = vehicle.connect(uint8_t(2 + run), [&](SimulatedVehicle* sim) { prepareVehicle(sim, plan, floatItems); });
            }, [&]() { return shown(planMission, plan.count() + 1, VntQmlTest::findItem(_planView(), QStringLiteral("planMissionLayer"))); }));
            QVERIFY(connected);
            MissionController* flyMission = _flyMission();
            QVERIFY(flyMission);
            flyTurn.push_back(_longestTurn([&]() { QMetaObject::invokeMethod(_window, "showFlyView"); }, [&]() {
                return shown(flyMission, plan.count() + 1, VntQmlTest::findItem(_flyView(), QStringLiteral("flyMissionLayer")));
            }));
            vendorTurn.push_back(_longestTurn([&]() { vendor->loadMissionFromVehicle(); }, [&]() {
                auto* route = qobject_cast<MorvikWaypointMission*>(vendor->currentMission());
                // The takeoff is not counted as a waypoint of the route, so four items give three
                // waypoints.
                if (!route || route->waypointCount() != plan.count() - 1) {
                    return QStringLiteral("the route");
                }
                // Markers count from 0, so waypointMarker_2 belongs to the third and last
                // waypoint.
                return VntQmlTest::findItem(_flyView(), QStringLiteral("waypointMarker_2")) ? QString() : QStringLiteral("its markers");
            }));
            // A route left here would meet the next run's wait at once, before anything was
            // loaded.
            vendor->deleteMisson(vendor->currentMissionIndex());
            for (double figure : { planTurn.back(), flyTurn.back(), vendorTurn.back() }) {
                QVERIFY2(figure >= 0, "the mission was not shown");
            }
        }
        // Sorts its own copy, leaving the figures in run order. Five values give index 2, the
        // middle one; four also give index 2, the upper of the two middle ones.
        const auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        bool met = true;
        // The pairs hold references, so the vectors are not copied.
        for (const auto& [what, figures] : { std::pair<const char*, const std::vector<double>&>("read into the plan view", planTurn),
                                             std::pair<const char*, const std::vector<double>&>("shown in the fly view", flyTurn),
                                             std::pair<const char*, const std::vector<double>&>("read onto the vendor mission page", vendorTurn) }) {
            const bool kept = median(figures) < kVntLiveMs;
            // Gathered rather than checked here, so that all three lines are printed even when the
            // first misses its goal.
            met = met && kept;
            std::printf("%s: %s, %s: longest turn of the event loop %s of the thread's CPU over %d runs (goal < %lld ms)\n",
                        kept ? "PASS" : "FAIL", QTest::currentDataTag(), what, qPrintable(WindowStallProbe::spread(figures)), runs,
                        static_cast<long long>(kVntLiveMs));
        }
        std::fflush(stdout);
        QVERIFY2(met, "FAIL: the window stalled longer than its goal");
    }
};

VNT_TEST_APP_MAIN(MapCoordinateLimitsBenchmark)

#include "MapCoordinateLimitsBenchmark.moc"
