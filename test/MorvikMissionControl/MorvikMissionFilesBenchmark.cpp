// Start-up with 300 mission files of mixed types in the missions folder: the
// time until the controller's list is ready, and what the loaded missions
// start in the first 5 s (terrain queries of the waypoint and mapping missions, requests
// to a loopback reverse-geocoding service). Figures go to the output.

#include "AppSettings.h"
#include "Fact.h"
#include "GeoFenceMission.h"
#include "LoopbackHttpsServer.h"
#include "MorvikGeoFenceMission.h"
#include "MorvikMappingAreaMission.h"
#include "MorvikMissionController.h"
#include "MorvikMissionFile.h"
#include "MorvikTeachMission.h"
#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

// Has to stay a multiple of four for the mission kinds to be mixed evenly: 300 files make 75 of
// each. The controller's list is compared with this number as soon as load() returns, so a single
// refused file fails the benchmark.
constexpr int kFiles = 300;

// Gives the benchmark a controller of its own, apart from the toolbox's, and a public way to run
// the inherited loadMissionFiles(). The count check after load() relies on the list being empty
// until then.
class StartUpController : public MorvikMissionController
{
public:
    StartUpController() : MorvikMissionController(vntApp(), vntApp()->toolbox()) {}
    void load() { loadMissionFiles(); }
};

} // namespace

// One slot does all the work because its stages build on each other: the settings are pointed at
// the temporary folder and the loopback service, the files written, the load timed, the timers
// watched, and at last the missions deleted.
class MorvikMissionFilesBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VntTestApp::captureConsole(); }
    void startUpWithMissionFiles();
};

void MorvikMissionFilesBenchmark::startUpWithMissionFiles()
{
    AppSettings* settings = vntApp()->toolbox()->settingsManager()->appSettings();
    QTemporaryDir saveDir;
    const QString folder = QDir(saveDir.path()).filePath(QStringLiteral("Missions"));
    QVERIFY(QDir().mkpath(folder));
    settings->savePath()->setRawValue(saveDir.path());

    LoopbackHttpsServer geocoder;
    // A geocoder that does not start is not a failure: the service settings are then left as they
    // are and the printed line carries a note in place of the request count.
    const bool geocoderUp = geocoder.start();
    if (geocoderUp) {
        settings->amapApiBase()->setRawValue(QStringLiteral("https://%1").arg(geocoder.authority()));
        settings->amapKey()->setRawValue(QStringLiteral("0123456789abcdef0123456789abcdef"));
    }

    // A quarter each: waypoint routes of ten waypoints, geofences of three
    // fences, mapping areas of four vertices, flight exams.
    for (int i = 0; i < kFiles; i++) {
        QByteArray bytes;
        // A step of 0.001 degrees of latitude, about 111 m, gives each mission its own position,
        // from 47.0 for the first to 47.299 for i = 299.
        const double north = 47.0 + i * 0.001;
        if (i % 4 == 0) {
            MorvikWaypointMission mission(QStringLiteral("Route %1").arg(i));
            mission.setTakeoffCoordinate(QGeoCoordinate(north, 8.0, 50));
            for (int k = 0; k < 10; k++) {
                mission.appendWaypoint(QGeoCoordinate(north + k * 0.0005, 8.0 + k * 0.0005));
            }
            bytes = MorvikMissionFile::document(&mission);
        } else if (i % 4 == 1) {
            MorvikGeoFenceMission mission(QStringLiteral("Fence %1").arg(i));
            mission.createDefaultCircleFence(QGeoCoordinate(north, 8.0), 100);
            mission.createDefaultPolygonFence(QGeoCoordinate(north, 8.0), 200);
            mission.createDefaultCircleFence(QGeoCoordinate(north, 8.01), 50);
            bytes = MorvikMissionFile::document(&mission);
        } else if (i % 4 == 2) {
            MorvikMappingAreaMission mission(QStringLiteral("Area %1").arg(i), nullptr);
            mission.appendVertex(QGeoCoordinate(north, 8.0));
            mission.appendVertex(QGeoCoordinate(north, 8.003));
            mission.appendVertex(QGeoCoordinate(north + 0.002, 8.003));
            mission.appendVertex(QGeoCoordinate(north + 0.002, 8.0));
            mission.setTakeoffCoordinate(QGeoCoordinate(north - 0.0005, 8.0, 50));
            bytes = MorvikMissionFile::document(&mission);
        } else {
            MorvikTeachMission mission(QStringLiteral("Exam %1").arg(i));
            mission.setCoord1(QGeoCoordinate(north, 8.0));
            mission.setCoord2(QGeoCoordinate(north, 8.0002));
            bytes = MorvikMissionFile::document(&mission);
        }
        // The QFile goes out of scope with each pass, which flushes and closes it, so the files
        // are complete on disk before load() reads them.
        QFile file(QDir(folder).filePath(QStringLiteral("Mission %1.mission").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    StartUpController controller;
    QElapsedTimer clock;
    clock.start();
    controller.load();
    const qint64 readyMsecs = clock.elapsed();
    QCOMPARE(controller.missions()->count(), kFiles);

    // Each waypoint mission starts its terrain query when its debounce timer
    // fires, a mapping mission when its terrain-query timer does.
    int terrainQueries = 0;
    for (int i = 0; i < controller.missions()->count(); i++) {
        QObject* mission = controller.missions()->get(i);
        if (auto* route = qobject_cast<MorvikWaypointMission*>(mission)) {
            // Each direct child timer of a route is counted, whatever its interval, so a further
            // timer given to MorvikWaypointMission as a direct child would raise the figure.
            // Mapping missions are filtered by kTerrainQueryDelayMsecs instead.
            for (QTimer* timer : route->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
                connect(timer, &QTimer::timeout, this, [&terrainQueries]() { terrainQueries++; });
            }
        } else if (auto* area = qobject_cast<MorvikMappingAreaMission*>(mission)) {
            for (QTimer* timer : area->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (timer->interval() == MorvikMappingAreaMission::kTerrainQueryDelayMsecs) {
                    connect(timer, &QTimer::timeout, this, [&terrainQueries]() { terrainQueries++; });
                }
            }
        }
    }
    // The five seconds run from before load(), not from here: after 1200 ms of loading and
    // connecting this waits another 3800 ms, and once 5000 ms have passed it waits no longer.
    QTest::qWait(5000 - int(clock.elapsed() < 5000 ? clock.elapsed() : 5000));

    // The goal is printed for the reader and not checked, so a slow start does not fail the run.
    std::printf("start-up with %d mission files: list ready after %lld ms (goal <= 2000 ms); "
                "in the first 5 s: %d terrain queries started, %s geocoder requests\n",
                kFiles, static_cast<long long>(readyMsecs), terrainQueries,
                geocoderUp ? qPrintable(QString::number(geocoder.requests().count())) : "(no loopback geocoder:)");
    std::fflush(stdout);

    while (controller.missions()->count() > 0) {
        delete controller.missions()->removeAt(0);
    }
    settings->amapKey()->setRawValue(QString());
    settings->savePath()->setRawValue(QString());
}

VNT_TEST_APP_MAIN(MorvikMissionFilesBenchmark)

#include "MorvikMissionFilesBenchmark.moc"
