// Loading a vendor ".mission" file of 10,000 waypoints (each with two
// actions) through "Load new mission": the time until the mission is in the
// list, and the longest stretch the window's event loop got no turn (a 1 ms
// timer on the window's thread counts the gaps). Goals: loaded within
// kLoadGoalMsecs, no stall longer than kStallGoalMsecs. Prints FAIL and
// fails when a goal is missed.

#include "AppSettings.h"
#include "Fact.h"
#include "MorvikMissionController.h"
#include "MorvikMissionFile.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "WaypointAction.h"
#include "WaypointItem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int    kWaypoints      = 10000;
constexpr qint64 kLoadGoalMsecs  = 2000;
constexpr qint64 kStallGoalMsecs = 100;
constexpr int    kRuns           = 3;

} // namespace

class MorvikWaypointLoadBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VntTestApp::captureConsole(); }
    void loadTenThousandWaypoints();
};

void MorvikWaypointLoadBenchmark::loadTenThousandWaypoints()
{
    AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
    QTemporaryDir saveDir;
    QVERIFY(QDir().mkpath(QDir(saveDir.path()).filePath(QStringLiteral("Missions"))));
    settings->savePath()->setRawValue(saveDir.path());
    MorvikMissionController* controller = vntApp()->toolbox()->morvikMissionController();

    // The file: a grid of waypoints, every one with a servo and a delay action.
    QByteArray bytes;
    {
        MorvikWaypointMission mission(QStringLiteral("Big"));
        mission.setTakeoffCoordinate(QGeoCoordinate(47.0, 8.0, 50));
        for (int i = 0; i < kWaypoints; i++) {
            mission.appendWaypoint(QGeoCoordinate(47.0 + (i / 100) * 0.0005, 8.0 + (i % 100) * 0.0005));
        }
        for (WaypointItem* item : mission.waypointItems()) {
            item->addAction(int(WaypointAction::CoordCmdDoSetServo));
            item->addAction(int(WaypointAction::CoordCmdDelayUntil));
        }
        bytes = MorvikMissionFile::document(&mission);
    }
    const QString path = QDir(saveDir.path()).filePath(QStringLiteral("Big.mission"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    std::vector<qint64> loads;
    std::vector<qint64> stalls;
    for (int run = 0; run < kRuns; run++) {
        // The window's thread ticks every millisecond while nothing holds it.
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        connect(&ticker, &QTimer::timeout, this, [&]() {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        clock.start();
        ticker.start();
        QTest::qWait(20);
        longest = 0;

        const qint64 start = clock.elapsed();
        lastTick = start;
        controller->loadFromMissionFile(path);
        QVERIFY(QTest::qWaitFor([&]() {
            auto* loaded = controller->missions()->count() > 0
                ? qobject_cast<MorvikWaypointMission*>(controller->missions()->get(0)) : nullptr;
            return loaded && loaded->waypointCount() == kWaypoints;
        }, 120000));
        const qint64 loaded = clock.elapsed() - start;
        // The stall the load's last step caused counts too.
        QTest::qWait(20);
        ticker.stop();
        loads.push_back(loaded);
        stalls.push_back(longest);

        auto* mission = qobject_cast<MorvikWaypointMission*>(controller->missions()->get(0));
        QCOMPARE(mission->waypointAt(kWaypoints - 1)->actions().count(), 2);
        while (controller->missions()->count() > 0) {
            delete controller->missions()->removeAt(0);
        }
        controller->setCurrentMissionIndex(-1);
    }
    settings->savePath()->setRawValue(QString());

    std::sort(loads.begin(), loads.end());
    std::sort(stalls.begin(), stalls.end());
    const bool loadMet = loads[kRuns / 2] <= kLoadGoalMsecs;
    const bool stallMet = stalls[kRuns / 2] <= kStallGoalMsecs;
    std::printf("%s: load of %d waypoints (%lld bytes) over %d runs: min %lld / median %lld / max %lld ms (goal <= %lld ms); "
                "longest window stall: min %lld / median %lld / max %lld ms (goal <= %lld ms)\n",
                loadMet && stallMet ? "PASS" : "FAIL", kWaypoints, static_cast<long long>(bytes.size()), kRuns,
                static_cast<long long>(loads.front()), static_cast<long long>(loads[kRuns / 2]),
                static_cast<long long>(loads.back()), static_cast<long long>(kLoadGoalMsecs),
                static_cast<long long>(stalls.front()), static_cast<long long>(stalls[kRuns / 2]),
                static_cast<long long>(stalls.back()), static_cast<long long>(kStallGoalMsecs));
    std::fflush(stdout);
    QVERIFY2(loadMet, "FAIL: the load missed its goal");
    QVERIFY2(stallMet, "FAIL: the window stalled longer than its goal");
}

VNT_TEST_APP_MAIN(MorvikWaypointLoadBenchmark)

#include "MorvikWaypointLoadBenchmark.moc"
