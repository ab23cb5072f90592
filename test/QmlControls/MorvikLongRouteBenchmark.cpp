// Vendor waypoint routes of 1,000 and 10,000 waypoints loaded from their
// ".mission" files into the fly view's mission pages (the station's window,
// software renderer): the time from the load's start until the route is in
// the list, its map markers are made and a frame shows them ("load and
// show"), and the longest stretch the window's thread went without a turn
// of its event loop meanwhile and in the second after (wall time, and the
// thread's own CPU time in it). Minimum, median and maximum over several
// runs; fails when the median stall of the window's thread reaches
// kVntLiveMs (a frame the user notices).
//
// Then a route of 10,000 waypoints shown as an operator works on it, as
// MorvikLongRouteWindowTest does (which holds the window only to a stall of
// seconds, on any machine): panned and zoomed from the whole route to
// markers of every waypoint; a waypoint picked close up and "Edit" opened
// on it until its handle shows; the map tools menu opened by a click. The
// longest turn of the event loop and the longest between frames (the
// thread's CPU time) of panning and of "Edit", and the CPU time until the
// menu shows, over several runs; fails when a median reaches kVntLiveMs
// (the menu: kMenuGoalMsecs).

#include "AppSettings.h"
#include "MorvikLongRoute.h"
#include "MorvikMissionController.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntQmlTestHelpers.h"
#include "VntStallMeter.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointItem.h"
#include "WindowStallProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kStallGoalMsecs = kVntLiveMs;
// A menu opens at once: within this much of the window thread's CPU.
constexpr double kMenuGoalMsecs = 500;
const QGeoCoordinate kOrigin(47.3977, 8.5456);

// The median of values.
template<class T>
double median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return double(values[values.size() / 2]);
}

} // namespace

class MorvikLongRouteBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        QVERIFY(VntTestApp::mainWindow());
    }

    void loadAndShow_data()
    {
        QTest::addColumn<int>("waypoints");
        QTest::addColumn<int>("runs");
        QTest::newRow("1,000 waypoints")  << 1000 << 5;
        QTest::newRow("10,000 waypoints") << 10000 << 3;
    }

    void loadAndShow()
    {
        QFETCH(int, waypoints);
        QFETCH(int, runs);
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(window);
        MorvikMissionController* controller = vntApp()->toolbox()->morvikMissionController();
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("Long.mission"));
        QVERIFY(MorvikLongRoute::write(path, QStringLiteral("Long"), kOrigin, waypoints, 40));

        const auto layerComplete = [&]() {
            QObject* layer = VntQmlTest::findItem(window->contentItem(), QStringLiteral("waypointVisuals"));
            if (!layer) {
                // Before the layer had a name its markers were made with the route.
                return VntQmlTest::findItem(window->contentItem(), QStringLiteral("waypointMarker_0")) != nullptr;
            }
            const QVariant complete = layer->property("visualsComplete");
            return !complete.isValid() || complete.toBool();
        };

        std::vector<qint64> shown;
        std::vector<qint64> stallWall;
        std::vector<double> stallCpu;
        for (int run = 0; run < runs; run++) {
            WindowStallProbe probe(window, 1);
            probe.start();
            QElapsedTimer clock;
            clock.start();
            controller->loadFromMissionFile(path);
            QVERIFY(QTest::qWaitFor([&]() {
                auto* route = controller->missions()->count() > 0
                    ? qobject_cast<MorvikWaypointMission*>(controller->missions()->get(0)) : nullptr;
                return route && route->waypointCount() == waypoints;
            }, 300000));
            QVERIFY(QTest::qWaitFor(layerComplete, 300000));
            // The frame that shows them.
            const int frames = probe.frames();
            QVERIFY(QTest::qWaitFor([&]() { return probe.frames() > frames; }, 300000));
            shown.push_back(clock.elapsed());
            QTest::qWait(1000);
            probe.stop();
            stallWall.push_back(probe.longestTurnWallMsecs());
            stallCpu.push_back(probe.longestTurnCpuMsecs());

            controller->deleteMisson(0);
            QVERIFY(QTest::qWaitFor([&]() { return controller->missions()->count() == 0; }, kVntWaitMs));
            QTest::qWait(200);
        }
        std::vector<double> sortedCpu = stallCpu;
        std::sort(sortedCpu.begin(), sortedCpu.end());
        const bool met = sortedCpu[sortedCpu.size() / 2] < kStallGoalMsecs;
        std::printf("%s: %d waypoints over %d runs: load and show %s; longest stall of the window's thread %s wall, %s of its CPU "
                    "(goal < %.0f ms)\n",
                    met ? "PASS" : "FAIL", waypoints, runs, qPrintable(WindowStallProbe::spread(shown)), qPrintable(WindowStallProbe::spread(stallWall)),
                    qPrintable(WindowStallProbe::spread(stallCpu)), kStallGoalMsecs);
        std::fflush(stdout);
        QVERIFY2(met, "FAIL: the window stalled longer than its goal");
    }

    void browseAndEdit()
    {
        constexpr int waypoints = 10000;
        constexpr double closeZoom = 18;
        const int runs = qEnvironmentVariableIsSet("VNT_BENCH_RUNS") ? qEnvironmentVariableIntValue("VNT_BENCH_RUNS") : 5;
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(window);
        MorvikMissionController* controller = vntApp()->toolbox()->morvikMissionController();
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("Browsed.mission"));
        QVERIFY(MorvikLongRoute::write(path, QStringLiteral("Browsed"), kOrigin, waypoints, 40));
        controller->loadFromMissionFile(path);
        MorvikWaypointMission* route = nullptr;
        QVERIFY(QTest::qWaitFor([&]() {
            route = controller->missions()->count() > 0 ? qobject_cast<MorvikWaypointMission*>(controller->missions()->get(0)) : nullptr;
            return route && route->waypointCount() == waypoints;
        }, 300000));
        controller->setCurrentMissionIndex(0);
        QVERIFY(QTest::qWaitFor([&]() { return MorvikLongRouteView::layerComplete(window); }, 300000));
        QObject* routeView = MorvikLongRouteView::item(window, QStringLiteral("newRouteView"));
        QVERIFY(routeView);
        const QGeoCoordinate middle = route->waypointAt(waypoints / 2)->coord();

        std::vector<double> panTurn, panFrame, editTurn, editFrame, menu;
        for (int run = 0; run < runs; run++) {
            // From the whole route in view to markers of every waypoint.
            QVERIFY(MorvikLongRouteView::look(window, middle, 14));
            WindowStallProbe pan(window, 1);
            pan.start();
            for (double zoom : { 15.0, 16.0, 17.0, closeZoom, 14.0 }) {
                QVERIFY(MorvikLongRouteView::look(window, middle.atDistanceAndAzimuth(300 * (zoom - 14), 45 + 90 * run), zoom));
            }
            QTest::qWait(300);
            pan.stop();
            const QString panned = pan.describe();
            panTurn.push_back(pan.longestTurnCpuMsecs());
            panFrame.push_back(pan.longestFrameCpuMsecs());

            // A waypoint picked close up, "Edit" until its handle shows on
            // the settled map.
            const int chosen = waypoints / 2 + 3 + run;
            QVERIFY(MorvikLongRouteView::look(window, route->waypointAt(chosen)->coord(), closeZoom));
            route->setSelectedWayPointIndex(chosen);
            QTest::qWait(300);
            WindowStallProbe edit(window, 1);
            edit.start();
            controller->beginMissionEdit();
            QVERIFY(QTest::qWaitFor([&]() {
                return routeView->property("points").toList().isEmpty() && MorvikLongRouteView::layerComplete(window)
                    && MorvikLongRouteView::item(window, QStringLiteral("waypointHandle_%1").arg(chosen));
            }, 300000));
            QTest::qWait(300);
            edit.stop();
            const QString edited = edit.describe();
            editTurn.push_back(edit.longestTurnCpuMsecs());
            editFrame.push_back(edit.longestFrameCpuMsecs());
            controller->saveMissionEdit();
            QVERIFY(QTest::qWaitFor([&]() { return !MorvikLongRouteView::item(window, QStringLiteral("waypointHandle_%1").arg(chosen)); },
                                    kVntWaitMs));

            qint64 wall = 0;
            const double opened = MorvikLongRouteView::openMenu(window, &wall);
            QVERIFY2(opened >= 0, "the map tools menu did not open on a click");
            menu.push_back(opened);
            qInfo().noquote() << QStringLiteral("run %1: panning %2; Edit %3; menu %4 ms of CPU (%5 ms wall)").arg(run + 1)
                                     .arg(panned, edited).arg(opened, 0, 'f', 0).arg(wall);
        }
        controller->deleteMisson(0);

        const bool panMet = median(panTurn) < kStallGoalMsecs && median(panFrame) < kStallGoalMsecs;
        const bool editMet = median(editTurn) < kStallGoalMsecs && median(editFrame) < kStallGoalMsecs;
        const bool menuMet = median(menu) < kMenuGoalMsecs;
        std::printf("%s: %d waypoints over %d runs: panned and zoomed, longest turn %s, between frames %s of CPU (goal < %.0f ms)\n"
                    "%s: \"Edit\" on a waypoint picked close up, longest turn %s, between frames %s of CPU (goal < %.0f ms)\n"
                    "%s: the map tools menu opened after %s of CPU (goal < %.0f ms)\n",
                    panMet ? "PASS" : "FAIL", waypoints, runs, qPrintable(WindowStallProbe::spread(panTurn)),
                    qPrintable(WindowStallProbe::spread(panFrame)), kStallGoalMsecs,
                    editMet ? "PASS" : "FAIL", qPrintable(WindowStallProbe::spread(editTurn)), qPrintable(WindowStallProbe::spread(editFrame)),
                    kStallGoalMsecs, menuMet ? "PASS" : "FAIL", qPrintable(WindowStallProbe::spread(menu)), kMenuGoalMsecs);
        std::fflush(stdout);
        QVERIFY2(panMet && editMet && menuMet, "FAIL: the window answered slower than its goals");
    }
};

VNT_TEST_APP_MAIN(MorvikLongRouteBenchmark)

#include "MorvikLongRouteBenchmark.moc"
