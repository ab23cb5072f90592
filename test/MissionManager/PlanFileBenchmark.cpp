#include "AppSettings.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// Load and save of a 700-item plan file (goals: load 500 ms or less, save
// 200 ms or less), and how often the load sets the items up and recalculates
// the flight path and statistics (once each). Labelled "benchmark": not in
// the CI run.
class PlanFileBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void loadAndSave700Items();
    void windowLoad10000Items();
};

namespace {

// A plan file of count waypoints in a zig-zag, 20 m further out per item; with
// wrapEvery > 0 the zig-zag starts over every wrapEvery items (long plans stay
// within a few kilometres).
QByteArray planOfWaypoints(int count, int wrapEvery = 0)
{
    const QGeoCoordinate origin(47.3, 8.5);
    QJsonArray items;
    for (int i = 0; i < count; i++) {
        const int step = wrapEvery > 0 ? i % wrapEvery : i;
        const QGeoCoordinate point = origin.atDistanceAndAzimuth(20.0 * step, (i % 2) ? 90 : 0);
        items.append(QJsonObject{
            { "type", "SimpleItem" }, { "frame", 3 }, { "command", 16 }, { "autoContinue", true }, { "doJumpId", i + 1 },
            { "params", QJsonArray{ 0, 0, 0, QJsonValue(), point.latitude(), point.longitude(), 50 } },
            { "AltitudeMode", 1 }, { "Altitude", 50 }, { "AMSLAltAboveTerrain", QJsonValue() },
        });
    }
    const QJsonObject plan {
        { "fileType", "Plan" }, { "groundStation", "Vantora" }, { "version", 1 },
        { "geoFence", QJsonObject{ { "version", 2 }, { "polygons", QJsonArray() }, { "circles", QJsonArray() } } },
        { "rallyPoints", QJsonObject{ { "version", 2 }, { "points", QJsonArray() } } },
        { "mission", QJsonObject{ { "version", 2 }, { "firmwareType", 12 }, { "vehicleType", 2 },
                                  { "plannedHomePosition", QJsonArray{ 47.3, 8.5, 400 } }, { "items", items } } },
    };
    return QJsonDocument(plan).toJson();
}

} // namespace

void PlanFileBenchmark::loadAndSave700Items()
{
    AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
    settings->offlineEditingFirmwareClass()->setRawValue(12);
    settings->offlineEditingVehicleClass()->setRawValue(2);

    constexpr int itemCount = 700;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.plan"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(planOfWaypoints(itemCount));
    file.close();

    auto master = std::make_unique<PlanMasterController>();
    master->setFlyView(false);
    master->start();
    MissionController* mission = master->missionController();
    QTest::qWait(100);

    const int pathRuns   = mission->flightPathRecalcCount();
    const int statusRuns = mission->flightStatusRecalcCount();
    QSignalSpy setups(mission, &MissionController::visualItemsChanged);

    QElapsedTimer load;
    load.start();
    QString error;
    QVERIFY2(master->loadFile(path, error), qPrintable(error));
    const qint64 loadFileNsecs = load.nsecsElapsed();
    // The queued recalculations belong to the load.
    int runs = -1;
    while (runs != mission->flightPathRecalcCount() + mission->flightStatusRecalcCount()) {
        runs = mission->flightPathRecalcCount() + mission->flightStatusRecalcCount();
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    const double loadMsecs = loadFileNsecs / 1e6 + mission->lastFlightPathRecalcNsecs() / 1e6 + mission->lastFlightStatusRecalcNsecs() / 1e6;
    QCOMPARE(mission->visualItems()->count(), itemCount + 1);

    QElapsedTimer save;
    save.start();
    QVERIFY2(master->saveFile(dir.filePath(QStringLiteral("saved.plan")), error), qPrintable(error));
    const double saveMsecs = save.nsecsElapsed() / 1e6;

    const int pathRunsInLoad   = mission->flightPathRecalcCount() - pathRuns;
    const int statusRunsInLoad = mission->flightStatusRecalcCount() - statusRuns;
    qInfo().noquote() << QStringLiteral("700-item plan: load %1 ms (file %2 ms, flight path %3 ms, statistics %4 ms), save %5 ms; "
                                        "item set-ups %6, flight-path runs %7, statistics runs %8")
                             .arg(loadMsecs, 0, 'f', 1).arg(loadFileNsecs / 1e6, 0, 'f', 1)
                             .arg(mission->lastFlightPathRecalcNsecs() / 1e6, 0, 'f', 1)
                             .arg(mission->lastFlightStatusRecalcNsecs() / 1e6, 0, 'f', 1)
                             .arg(saveMsecs, 0, 'f', 1).arg(setups.count()).arg(pathRunsInLoad).arg(statusRunsInLoad);

    QCOMPARE(setups.count(), 1);
    QCOMPARE(pathRunsInLoad, 1);
    QCOMPARE(statusRunsInLoad, 1);
    QVERIFY2(loadMsecs <= 500.0, qPrintable(QString::number(loadMsecs)));
    QVERIFY2(saveMsecs <= 200.0, qPrintable(QString::number(saveMsecs)));
}

// The window's load of a 10,000-item plan: the longest stall of a 2 ms timer
// on the window's thread from the start of the load until the flight path
// and statistics are done (goal: 1 s or less), and the whole load's time.
void PlanFileBenchmark::windowLoad10000Items()
{
    constexpr int itemCount = 10000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.plan"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(planOfWaypoints(itemCount, 500));
    file.close();

    auto master = std::make_unique<PlanMasterController>();
    master->setFlyView(false);
    master->start();
    MissionController* mission = master->missionController();
    QTest::qWait(100);

    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer tick;
    tick.setInterval(2);
    connect(&tick, &QTimer::timeout, this, [&]() {
        longestStall = qMax(longestStall, sinceTick.elapsed());
        sinceTick.restart();
    });
    QSignalSpy finished(master.get(), &PlanMasterController::fileLoadFinished);
    const int pathRuns = mission->flightPathRecalcCount();
    tick.start();
    sinceTick.start();
    QElapsedTimer load;
    load.start();
    master->loadFromFile(path);
    longestStall = qMax(longestStall, sinceTick.elapsed());
    QVERIFY(finished.wait(600000));
    QTRY_VERIFY(mission->flightPathRecalcCount() > pathRuns);
    QTest::qWait(50);
    const qint64 loadMsecs = load.elapsed();
    tick.stop();
    QCOMPARE(mission->visualItems()->count(), itemCount + 1);

    qInfo().noquote() << QStringLiteral("10,000-item plan loaded for the window: %1 ms in all, longest stall of a 2 ms timer %2 ms "
                                        "(flight path %3 ms)")
                             .arg(loadMsecs).arg(longestStall).arg(mission->lastFlightPathRecalcNsecs() / 1e6, 0, 'f', 1);
    QVERIFY2(longestStall <= 1000, qPrintable(QString::number(longestStall)));
}

VNT_TEST_APP_MAIN(PlanFileBenchmark)

#include "PlanFileBenchmark.moc"
