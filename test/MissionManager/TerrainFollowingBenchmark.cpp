#include "TransectTerrainPath.h"
#include "VntGeo.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const QGeoCoordinate benchmarkOrigin(47.0, 8.0);

QGeoCoordinate benchmarkAt(double east, double north)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(north, east, 0, benchmarkOrigin, coordinate);
    return QGeoCoordinate(coordinate.latitude(), coordinate.longitude());
}

} // namespace

// Terrain adjustment of a long terrain-following pattern: 200 transect points
// (20 transects of 10 points, lawnmower), 1,000 heights on every leg, on
// ground rising 20 % to the north, with climb and descent limited to 10 %
// (0.5 m/s at 5 m/s) so that every slope is limited along its whole length.
// Goal: 50 ms or less for building, limiting and thinning the path. Prints the
// time and the passes the rate limiting made; for comparison, the passes a
// loop that always walks forwards needs to settle the same path.
class TerrainFollowingBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void adjustLongRamp();
};

void TerrainFollowingBenchmark::adjustLongRamp()
{
    constexpr int    transectCount   = 20;
    constexpr int    pointsPerTransect = 10;
    constexpr int    heightsPerLeg   = 1000;
    constexpr double legLength       = 1000;  // metres between transect points
    constexpr double transectSpacing = 50;
    constexpr double gradient        = 0.2;

    QList<QList<TransectPoint>> transects;
    for (int t = 0; t < transectCount; t++) {
        QList<TransectPoint> transect;
        for (int p = 0; p < pointsPerTransect; p++) {
            const int along = (t % 2 == 0) ? p : pointsPerTransect - 1 - p;
            TransectPoint point;
            point.coordinate = benchmarkAt(t * transectSpacing, along * legLength);
            point.kind = p == 0 ? TransectPoint::TransectEntry : p == pointsPerTransect - 1 ? TransectPoint::TransectExit : TransectPoint::Interior;
            transect.append(point);
        }
        transects.append(transect);
    }

    // Ground heights along every leg, the connecting legs included.
    QList<QGeoCoordinate> all;
    for (const QList<TransectPoint>& transect : qAsConst(transects)) {
        for (const TransectPoint& point : transect) {
            all.append(point.coordinate);
        }
    }
    QList<TransectTerrainPath::PathHeightInfo_t> answer;
    for (int i = 0; i + 1 < all.count(); i++) {
        double fromNorth = 0, toNorth = 0, east = 0, down = 0;
        convertGeoToNed(all[i], benchmarkOrigin, fromNorth, east, down);
        convertGeoToNed(all[i + 1], benchmarkOrigin, toNorth, east, down);
        TransectTerrainPath::PathHeightInfo_t info;
        info.distanceBetween = info.finalDistanceBetween = all[i].distanceTo(all[i + 1]) / (heightsPerLeg - 1);
        info.heights.reserve(heightsPerLeg);
        for (int h = 0; h < heightsPerLeg; h++) {
            const double north = fromNorth + (toNorth - fromNorth) * h / (heightsPerLeg - 1);
            info.heights.append(gradient * north);
        }
        answer.append(info);
    }
    QString reason;
    QVERIFY2(TransectTerrainPath::answerFits(transects, answer, reason), qPrintable(reason));
    QCOMPARE(all.count(), 200);

    QList<qint64> runs;
    int passes = 0;
    int rawPoints = 0;
    int keptPoints = 0;
    for (int run = 0; run < 5; run++) {
        QElapsedTimer timer;
        timer.start();
        TransectTerrainPath path;
        path.build(transects, &answer, 50);
        rawPoints = path.count();
        passes = path.adjustForMaxRates(5, 0.5, 0.5);
        path.dropPointsWithinTolerance(10);
        const QList<TransectPoint> flightPath = path.flightPath();
        runs.append(timer.nsecsElapsed());
        keptPoints = flightPath.count();
    }
    std::sort(runs.begin(), runs.end());

    // The same limits walking forwards only: a raise moves back one point per pass.
    TransectTerrainPath raw;
    raw.build(transects, &answer, 50);
    const QList<TransectPoint> rawPath = raw.flightPath();
    QVector<double> altitude(rawPath.count());
    QVector<double> seconds(rawPath.count());
    for (int i = 0; i < rawPath.count(); i++) {
        altitude[i] = rawPath[i].coordinate.altitude();
        seconds[i]  = i + 1 < rawPath.count() ? rawPath[i].coordinate.distanceTo(rawPath[i + 1].coordinate) / 5 : 0;
    }
    int forwardPasses = 0;
    bool changed = true;
    QElapsedTimer forwardTimer;
    forwardTimer.start();
    while (changed && forwardTimer.elapsed() < 120000) {
        changed = false;
        forwardPasses++;
        for (int i = 0; i + 1 < altitude.count(); i++) {
            const double rate = (altitude[i + 1] - altitude[i]) / seconds[i];
            if (rate > 0 && rate - 0.5 > TransectTerrainPath::rateSlack) {
                altitude[i] = altitude[i + 1] - seconds[i] * 0.5;
                changed = true;
            }
        }
    }

    qInfo().noquote() << QStringLiteral("Terrain adjustment of 200 transect points, 1000 heights per leg, 20 % ramp: "
                                        "%1 raw points, %2 kept; median %3 ms (best %4 ms, goal 50 ms); %5 rate-limit passes; "
                                        "a forward-only climb loop needs %6 passes%7")
                             .arg(rawPoints).arg(keptPoints)
                             .arg(runs[runs.count() / 2] / 1e6, 0, 'f', 1).arg(runs.first() / 1e6, 0, 'f', 1)
                             .arg(passes).arg(forwardPasses).arg(changed ? QStringLiteral(" (stopped after 120 s)") : QString());
}

QTEST_APPLESS_MAIN(TerrainFollowingBenchmark)
#include "TerrainFollowingBenchmark.moc"
