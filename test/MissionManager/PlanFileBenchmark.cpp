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
    void windowLoadTextFormats_data();
    void windowLoadTextFormats();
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

// Writes a file into dir and gives its path (empty when it cannot be written).
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return QString();
    }
    return path;
}

// A plan view's controllers, started and settled.
std::unique_ptr<PlanMasterController> startedPlanView()
{
    auto master = std::make_unique<PlanMasterController>();
    master->setFlyView(false);
    master->start();
    QTest::qWait(100);
    return master;
}

// How long this thread was held: the longest gap between the ticks of a 2 ms
// timer, the gap still open counted by longestSoFar().
class StallMeter
{
public:
    StallMeter()
    {
        _tick.setInterval(2);
        QObject::connect(&_tick, &QTimer::timeout, [this]() { _longest = qMax(_longest, _sinceTick.restart()); });
    }
    void   start()              { _sinceTick.start(); _tick.start(); }
    void   stop()               { _longest = longestSoFar(); _tick.stop(); }
    qint64 longestSoFar() const { return qMax(_longest, _sinceTick.elapsed()); }

private:
    QTimer        _tick;
    QElapsedTimer _sinceTick;
    qint64        _longest = 0;
};

} // namespace

void PlanFileBenchmark::loadAndSave700Items()
{
    AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
    settings->offlineEditingFirmwareClass()->setRawValue(12);
    settings->offlineEditingVehicleClass()->setRawValue(2);

    constexpr int itemCount = 700;
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("large.plan"), planOfWaypoints(itemCount));
    QVERIFY(!path.isEmpty());

    auto master = startedPlanView();
    MissionController* mission = master->missionController();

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
    while (mission->flightPathBuildInProgress() || runs != mission->flightPathRecalcCount() + mission->flightStatusRecalcCount()) {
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
    const QString path = writeFile(dir, QStringLiteral("large.plan"), planOfWaypoints(itemCount, 500));
    QVERIFY(!path.isEmpty());

    auto master = startedPlanView();
    MissionController* mission = master->missionController();
    StallMeter stalls;
    QSignalSpy finished(master.get(), &PlanMasterController::fileLoadFinished);
    const int pathRuns = mission->flightPathRecalcCount();
    stalls.start();
    QElapsedTimer load;
    load.start();
    master->loadFromFile(path);
    QVERIFY(finished.count() == 1 || finished.wait(600000));
    QTRY_VERIFY_WITH_TIMEOUT(mission->flightPathRecalcCount() > pathRuns, 600000);
    QTest::qWait(50);
    const qint64 loadMsecs = load.elapsed();
    stalls.stop();
    const qint64 longestStall = stalls.longestSoFar();
    QCOMPARE(mission->visualItems()->count(), itemCount + 1);

    qInfo().noquote() << QStringLiteral("10,000-item plan loaded for the window: %1 ms in all, longest stall of a 2 ms timer %2 ms "
                                        "(flight path %3 ms)")
                             .arg(loadMsecs).arg(longestStall).arg(mission->lastFlightPathRecalcNsecs() / 1e6, 0, 'f', 1);
    QVERIFY2(longestStall <= 1000, qPrintable(QString::number(longestStall)));
}

void PlanFileBenchmark::windowLoadTextFormats_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("visualItems");

    // The most a plan holds: a home and 65,534 items. The waypoint lines carry
    // long numbers, so that the file is about 16 MB.
    constexpr int items = 65534;
    const QGeoCoordinate origin(47.3, 8.5);
    const QString padding(200, QLatin1Char('0'));
    QByteArray waypoints("Vnt WPL 110\n0\t1\t0\t16\t0\t0\t0\t0\t47.3\t8.5\t400\t1\n");
    QJsonArray layout2;
    QJsonArray layout1;
    for (int i = 0; i < items; i++) {
        const QGeoCoordinate point = origin.atDistanceAndAzimuth(20.0 * (i % 500), (i % 2) ? 90 : 0);
        waypoints += QStringLiteral("%1\t0\t3\t16\t0\t0\t0\t0\t%2%3\t%4\t50\t1\n")
                         .arg(i + 1).arg(point.latitude(), 0, 'f', 7).arg(padding).arg(point.longitude(), 0, 'f', 7).toUtf8();
        layout2.append(QJsonObject{
            { "type", "SimpleItem" }, { "frame", 3 }, { "command", 16 }, { "autoContinue", true }, { "doJumpId", i + 1 },
            { "params", QJsonArray{ 0, 0, 0, QJsonValue(), point.latitude(), point.longitude(), 50 } },
        });
        layout1.append(QJsonObject{
            { "type", "missionItem" }, { "id", i + 1 }, { "frame", 3 }, { "command", 16 }, { "autoContinue", true },
            { "param1", 0 }, { "param2", 0 }, { "param3", 0 }, { "param4", 0 },
            { "coordinate", QJsonArray{ point.latitude(), point.longitude(), 50 } },
        });
    }
    const QJsonObject mission2 {
        { "groundStation", "Vantora" }, { "version", 2 }, { "firmwareType", 12 }, { "vehicleType", 2 },
        { "plannedHomePosition", QJsonArray{ 47.3, 8.5, 400 } }, { "items", layout2 },
    };
    const QJsonObject mission1 {
        { "fileType", "Mission" }, { "groundStation", "Vantora" }, { "version", 1 }, { "MAV_AUTOPILOT", 12 },
        { "complexItems", QJsonArray() },
        { "plannedHomePosition", QJsonObject{ { "type", "missionItem" }, { "id", 0 }, { "frame", 0 }, { "command", 16 },
                                              { "autoContinue", true }, { "param1", 0 }, { "param2", 0 }, { "param3", 0 },
                                              { "param4", 0 }, { "coordinate", QJsonArray{ 47.3, 8.5, 400 } } } },
        { "items", layout1 },
    };
    QTest::newRow("waypoints, 65,535 lines") << "many.waypoints" << waypoints << items + 1;
    QTest::newRow("mission layout 2, 65,534 items") << "many2.mission" << QJsonDocument(mission2).toJson(QJsonDocument::Compact) << items + 1;
    QTest::newRow("mission layout 1, 65,534 items") << "many1.mission" << QJsonDocument(mission1).toJson(QJsonDocument::Compact) << items + 1;
}

// The window's load of the largest text and legacy mission files: the longest
// stall of a 2 ms timer on the window's thread until the load ends (goal: 1 s
// or less), and after it until the flight path is done.
void PlanFileBenchmark::windowLoadTextFormats()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, text);
    QFETCH(int, visualItems);

    QTemporaryDir dir;
    const QString path = writeFile(dir, fileName, text);
    QVERIFY(!path.isEmpty());

    auto master = startedPlanView();
    MissionController* mission = master->missionController();
    StallMeter stalls;
    QSignalSpy finished(master.get(), &PlanMasterController::fileLoadFinished);
    // The load's end comes within a slice: that slice counts for the load.
    qint64 loadStall = 0;
    qint64 loadMsecs = 0;
    QElapsedTimer load;
    connect(master.get(), &PlanMasterController::fileLoadFinished, this, [&]() {
        loadStall = stalls.longestSoFar();
        loadMsecs = load.elapsed();
    });
    const int pathRuns = mission->flightPathRecalcCount();
    stalls.start();
    load.start();
    master->loadFromFile(path);
    const qint64 callMsecs = load.elapsed();
    QVERIFY(finished.count() == 1 || finished.wait(600000));
    QVERIFY(finished.first().first().toBool());
    QTRY_VERIFY_WITH_TIMEOUT(mission->flightPathRecalcCount() > pathRuns, 600000);
    QTest::qWait(50);
    stalls.stop();
    const qint64 longestStall = stalls.longestSoFar();
    QCOMPARE(mission->visualItems()->count(), visualItems);

    qInfo().noquote() << QStringLiteral("%1 (%2 bytes) loaded for the window: loadFromFile returned after %3 ms, load %4 ms, "
                                        "longest stall of a 2 ms timer %5 ms during the load, %6 ms until the flight path's end "
                                        "(flight path %7 ms)")
                             .arg(QString::fromLatin1(QTest::currentDataTag())).arg(text.size()).arg(callMsecs).arg(loadMsecs)
                             .arg(loadStall).arg(longestStall).arg(mission->lastFlightPathRecalcNsecs() / 1e6, 0, 'f', 1);
    QVERIFY2(loadStall <= 1000, qPrintable(QString::number(loadStall)));
}

VNT_TEST_APP_MAIN(PlanFileBenchmark)

#include "PlanFileBenchmark.moc"
