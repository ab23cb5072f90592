// Time a terrain answer costs a 300-waypoint route on the GUI thread: the
// rebuild (collision tests, terrain-following altitudes, the return leg, the
// two item lists, the distances from the start) with terrain following on and
// off, each from answers of 30 m samples. Labelled "benchmark": not in the CI run.

#include "MorvikWaypointMission.h"
#include "QmlObjectListModel.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// An even count brings the zigzag back near the takeoff point's latitude: each pair of 200 m steps
// at azimuths 150 and 30 nets about 200 m east, so the route ends some 30 km from home.
constexpr int kWaypoints = 300;
// Odd, so that index kRuns / 2 = 20 of the sorted times is the true median, with 20 runs on either
// side.
constexpr int kRuns      = 41;

const QGeoCoordinate kHome(47.3, 8.5, 60);

// A zigzag of 300 waypoints 200 m apart, with a rolling terrain under it.
QList<QGeoCoordinate> zigzag()
{
    QList<QGeoCoordinate> points;
    QGeoCoordinate at = kHome;
    for (int i = 0; i < kWaypoints; i++) {
        at = at.atDistanceAndAzimuth(200, i % 2 ? 30 : 150);
        points.append(at);
    }
    return points;
}

// Gives one leg per pair of neighbouring path points, so n points yield n - 1 legs, and an empty
// or single-point path yields none.
QList<TerrainPathQuery::PathHeightInfo_t> answerFor(const QList<QGeoCoordinate>& path)
{
    QList<TerrainPathQuery::PathHeightInfo_t> legs;
    for (int k = 0; k + 1 < path.count(); k++) {
        const double distance = path[k].distanceTo(path[k + 1]);
        // Rounds up to keep samples at most 30 m apart: 200 m gives 7 steps of about 28.6 m. At
        // least one step, so coincident points don't divide by zero.
        const int steps = std::max(1, int(std::ceil(distance / 30)));
        TerrainPathQuery::PathHeightInfo_t leg;
        leg.distanceBetween = distance / steps;
        leg.finalDistanceBetween = distance / steps;
        // Both ends are sampled, so a leg has steps + 1 heights, 8 for 200 m.
        for (int s = 0; s <= steps; s++) {
            // Heights run from 260 to 340 m. Neighbouring legs with equal step counts agree at
            // their shared waypoint: the last sample of leg k has the same phase as the first of
            // leg k + 1.
            leg.heights.append(300 + 40 * std::sin((k * steps + s) / 7.0));
        }
        legs.append(leg);
    }
    return legs;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2) : QStringLiteral("?");
}

} // namespace

class WaypointPathBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VntTestApp::captureConsole(); }
    void terrainAnswer();
};

// Sets no time limit: the figures are only printed, and just the checks on the setup and the item
// list can fail.
void WaypointPathBenchmark::terrainAnswer()
{
    for (const bool follow : { false, true }) {
        MorvikWaypointMission mission;
        mission.setTakeoffCoordinate(kHome);
        mission.appendWaypoints(zigzag());
        mission.setFlightAlt(60);
        mission.setFollowTerrain(follow);
        mission.setFlightAlt(60);
        QVERIFY(QMetaObject::invokeMethod(&mission, "elevationQuery"));
        const QList<TerrainPathQuery::PathHeightInfo_t> answer = answerFor(mission.flightPath());
        // 300 legs reach the waypoints and one more leads home, so this also proves that the path
        // has its return leg.
        QCOMPARE(answer.count(), kWaypoints + 1);
        // Applied once untimed, so the first timed rebuild already has terrain heights to work on.
        mission.pathTerrainData(true, answer);

        QList<double> rebuilds;
        QList<double> answers;
        for (int run = 0; run < kRuns; run++) {
            QElapsedTimer timer;
            timer.start();
            mission.buildRawFlightPath();
            rebuilds.append(timer.nsecsElapsed() / 1e6);

            // Restarted so that storing the previous figure isn't counted in this one.
            timer.restart();
            mission.pathTerrainData(true, answer);
            answers.append(timer.nsecsElapsed() / 1e6);
        }
        QVERIFY(mission.flightPathItems().count() >= kWaypoints + 2);
        std::sort(rebuilds.begin(), rebuilds.end());
        std::sort(answers.begin(), answers.end());
        qInfo().noquote() << QStringLiteral("%1 waypoints, terrain following %2: buildRawFlightPath median %3 ms, worst %4 ms; "
                                            "whole answer median %5 ms, worst %6 ms; %7 collision legs; load average %8")
                                 .arg(kWaypoints)
                                 .arg(follow ? QStringLiteral("on") : QStringLiteral("off"))
                                 .arg(rebuilds[kRuns / 2], 0, 'f', 2)
                                 .arg(rebuilds.last(), 0, 'f', 2)
                                 .arg(answers[kRuns / 2], 0, 'f', 2)
                                 .arg(answers.last(), 0, 'f', 2)
                                 .arg(mission.terrainCollisionLines()->count())
                                 .arg(loadAverage());
    }
}

VNT_TEST_APP_MAIN(WaypointPathBenchmark)

#include "WaypointPathBenchmark.moc"
