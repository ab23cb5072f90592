// Vendor waypoint routes of 1,000 and 10,000 waypoints loaded from their
// ".mission" files into the fly view's mission pages (the station's window,
// software renderer): the time from the load's start until the route is in
// the list, its map markers are made and a frame shows them ("load and
// show"), and the longest stretch the window's thread went without a turn
// of its event loop meanwhile and in the second after (wall time, and the
// thread's own CPU time in it). Minimum, median and maximum over several
// runs; fails when the median stall of the window's thread reaches
// kStallGoalMsecs.

#include "AppSettings.h"
#include "MorvikLongRoute.h"
#include "MorvikMissionController.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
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

constexpr double kStallGoalMsecs = 300;
const QGeoCoordinate kOrigin(47.3977, 8.5456);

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
};

VNT_TEST_APP_MAIN(MorvikLongRouteBenchmark)

#include "MorvikLongRouteBenchmark.moc"
