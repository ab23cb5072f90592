// Timings of the mapping-area mission's survey pattern and terrain answer:
// rebuilds of a 1 km square at 10 m spacing and of a 5 x 5 km area of 200
// vertices at 1 m; a 2 x 2 km area at 20 m on local elevation files: time to
// a ready path, the longest block of the answer's handling, and the terrain
// queries alive after 20 quick edits. Labelled "benchmark": not in the CI run.

#include "AppSettings.h"
#include "Fact.h"
#include "HgtFile.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMissionController.h"
#include "MorvikTerrainController.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const QGeoCoordinate kCorner(47.3, 8.5, 0);

QList<QGeoCoordinate> squareOf(double side)
{
    const QGeoCoordinate north = kCorner.atDistanceAndAzimuth(side, 0);
    return { kCorner, north, north.atDistanceAndAzimuth(side, 90), kCorner.atDistanceAndAzimuth(side, 90) };
}

// A 5 x 5 km star-shaped area of 200 vertices, clockwise.
QList<QGeoCoordinate> jagged()
{
    const QGeoCoordinate center = kCorner.atDistanceAndAzimuth(2500 * std::sqrt(2.0), 45);
    QList<QGeoCoordinate> list;
    for (int i = 0; i < 200; i++) {
        const double radius = i % 2 ? 2500 : 2300;
        list.append(center.atDistanceAndAzimuth(radius, i * 360.0 / 200));
    }
    return list;
}

QString stats(QList<double> msecs)
{
    std::sort(msecs.begin(), msecs.end());
    return QStringLiteral("median %1 ms, worst %2 ms").arg(msecs[msecs.count() / 2], 0, 'f', 2).arg(msecs.last(), 0, 'f', 2);
}

} // namespace

class MappingPathBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VntTestApp::captureConsole(); }
    void rebuilds();
    void terrainOnLocalFiles();
};

void MappingPathBenchmark::rebuilds()
{
    MorvikMissionController* controller = vntApp()->toolbox()->morvikMissionController();
    struct Case { const char* name; QList<QGeoCoordinate> polygon; double spacing; int runs; };
    const QList<Case> cases = { { "1 km square at 10 m", squareOf(1000), 10, 50 },
                                { "5 x 5 km, 200 vertices, at 1 m", jagged(), 1, 5 } };
    for (const Case& c : cases) {
        MorvikMappingAreaMission mission(QStringLiteral("bench"), controller);
        mission.appendVertices(c.polygon);
        mission.setPathDistance(c.spacing);
        QList<double> times;
        for (int i = 0; i < c.runs; i++) {
            QElapsedTimer timer;
            timer.start();
            mission.rebuildSinglePolygon();
            times.append(timer.nsecsElapsed() / 1e6);
        }
        qInfo().noquote() << c.name << ":" << mission.transectPoints().count() << "transects," << stats(times);
    }
}

void MappingPathBenchmark::terrainOnLocalFiles()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("SrtmHgt"))));
    QVERIFY(HgtFile::write(dir.filePath(QStringLiteral("SrtmHgt/N47E008.hgt")), HgtFile::kSamples3ArcSeconds,
                           [](int row, int column) { return qint16(200 + (row + column) % 50); }));
    MorvikTerrainController* files = vntApp()->toolbox()->morvikTerrainController();
    files->loadSaveFolder(dir.path());
    QVERIFY(files->terrainFiles()->count() > 0);

    MorvikMissionController* controller = vntApp()->toolbox()->morvikMissionController();
    MorvikMappingAreaMission mission(QStringLiteral("bench terrain"), controller);
    mission.appendVertices(squareOf(2000));
    mission.setPathDistance(20);
    QGeoCoordinate takeoff = kCorner.atDistanceAndAzimuth(200, 180);
    takeoff.setAltitude(100);
    mission.setTakeoffCoordinate(takeoff);

    // The longest stretch between two turns of the event loop while the
    // query runs and its answer is applied.
    double longest = 0;
    QElapsedTimer total;
    total.start();
    auto* probe = new QObject(this);
    QTimer tick;
    tick.setInterval(0);
    QElapsedTimer lastTick;
    lastTick.start();
    connect(&tick, &QTimer::timeout, probe, [&]() {
        longest = std::max(longest, lastTick.nsecsElapsed() / 1e6);
        lastTick.restart();
    });
    tick.start();
    mission.elevationQuery();
    QTRY_VERIFY_WITH_TIMEOUT(mission.isTerrainPathDataReady(), 10 * kVntWaitMs);
    tick.stop();
    qInfo().noquote() << "2 x 2 km at 20 m on local files:" << mission.transectPoints().count() << "transects,"
                      << mission.flightPathPoints().count() << "path points, ready after"
                      << QString::number(total.nsecsElapsed() / 1e9, 'f', 2) << "s, longest event-loop block"
                      << QString::number(longest, 'f', 1) << "ms";

    // 20 quick edits, each with its query: the abandoned ones must be gone.
    QList<QPointer<TerrainPolyPathQuery>> queries;
    for (int i = 0; i < 20; i++) {
        mission.setRouteAngle(i * 3 + 1);
        mission.elevationQuery();
        queries.append(mission.terrainQuery());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int alive = 0;
    for (const QPointer<TerrainPolyPathQuery>& query : queries) {
        alive += query ? 1 : 0;
    }
    qInfo().noquote() << "terrain queries alive after 20 quick edits:" << alive;
    QVERIFY(alive <= 1);
    files->terrainFiles()->clearAndDeleteContents();
    delete probe;
}

VNT_TEST_APP_MAIN(MappingPathBenchmark)

#include "MappingPathBenchmark.moc"
