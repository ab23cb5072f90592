/*
 * Measures how the mission controller copes with a long plan and a rapid run of edits. The test
 * builds the plan, waits until the recalculation counters stop moving, then takes them as a
 * baseline and moves one waypoint repeatedly without returning to the event loop. The change in
 * the counters and the duration of the last run of each kind are then logged and checked.
 */
#include "AppSettings.h"
#include "CameraSection.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

// A 700-waypoint mission with speed and camera sections on every waypoint,
// and a burst of 50 coordinate changes of one waypoint within one pass of the
// event loop: each recalculation must run exactly once, and each run is timed.
class MissionControllerBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void burstOfMovesRecalculatesOnce();
};

void MissionControllerBenchmark::burstOfMovesRecalculatesOnce()
{
    AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
    settings->offlineEditingFirmwareClass()->setRawValue(12);
    settings->offlineEditingVehicleClass()->setRawValue(2);

    // Owned by a smart pointer because a failing QCOMPARE returns from the function early, and the
    // controller must still be freed.
    auto master = std::make_unique<PlanMasterController>();
    master->setFlyView(false);
    master->start();
    MissionController* controller = master->missionController();

    constexpr int waypoints = 700;
    QElapsedTimer build;
    build.start();
    const QGeoCoordinate origin(47.3, 8.5);
    // Distance from the origin grows by 20 m per item and the bearing alternates, so item 3 lies
    // 60 m east and item 4 lies 80 m north.
    for (int i = 0; i < waypoints; i++) {
        auto* item = qobject_cast<SimpleMissionItem*>(
            controller->insertSimpleMissionItem(origin.atDistanceAndAzimuth(20.0 * i, (i % 2) ? 90 : 0), -1));
        item->speedSection()->setSpecifyFlightSpeed(true);
        item->cameraSection()->cameraAction()->setRawValue(CameraSection::TakePhotoIntervalDistance);
    }
    // Let every recalculation the build asked for run first.
    int runs = -1;
    // Settled means no build in progress and the same run total in two samples 50 ms apart.
    // Starting at -1 forces at least one wait, since the total is not negative.
    while (controller->flightPathBuildInProgress() || runs != controller->flightPathRecalcCount() + controller->flightStatusRecalcCount()) {
        runs = controller->flightPathRecalcCount() + controller->flightStatusRecalcCount();
        QTest::qWait(50);
    }
    // Includes the settling waits above, so the figure is coarser than the pure insertion time.
    const qint64 buildMsecs = build.elapsed();
    QCOMPARE(controller->visualItems()->count(), waypoints + 1);

    const int pathRuns   = controller->flightPathRecalcCount();
    const int statusRuns = controller->flightStatusRecalcCount();

    auto* moved = controller->visualItems()->value<SimpleMissionItem*>(waypoints / 2);
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 50; i++) {
        moved->setCoordinate(moved->coordinate().atDistanceAndAzimuth(1.0, 45));
    }
    // Read before the wait below, so it covers the edits but not work deferred to the event loop.
    const qint64 burstNsecs = burst.nsecsElapsed();
    QTest::qWait(200);

    const int pathRunsInBurst   = controller->flightPathRecalcCount() - pathRuns;
    const int statusRunsInBurst = controller->flightStatusRecalcCount() - statusRuns;
    const double pathMsecs   = controller->lastFlightPathRecalcNsecs() / 1e6;
    const double statusMsecs = controller->lastFlightStatusRecalcNsecs() / 1e6;

    qInfo().noquote() << QStringLiteral("mission of %1 waypoints (%2 wire items) built in %3 ms")
                             .arg(waypoints).arg(controller->visualItems()->value<VisualMissionItem*>(waypoints)->lastSequenceNumber() + 1).arg(buildMsecs);
    qInfo().noquote() << QStringLiteral("50 moves: %1 ms in the edits; flight-path runs %2 (%3 ms), flight-status runs %4 (%5 ms)")
                             .arg(burstNsecs / 1e6, 0, 'f', 2).arg(pathRunsInBurst).arg(pathMsecs, 0, 'f', 3)
                             .arg(statusRunsInBurst).arg(statusMsecs, 0, 'f', 3);

    // The counts are checked before the times: with no run in the burst, the last duration would
    // still be one from the build.
    QCOMPARE(pathRunsInBurst, 1);
    QCOMPARE(statusRunsInBurst, 1);
    QVERIFY2(pathMsecs <= 10.0, qPrintable(QString::number(pathMsecs)));
    QVERIFY2(statusMsecs <= 10.0, qPrintable(QString::number(statusMsecs)));
}

VNT_TEST_APP_MAIN(MissionControllerBenchmark)
#include "MissionControllerBenchmark.moc"
