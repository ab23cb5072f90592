/*
 * Measures how fast terrain heights are looked up and how evenly terrain replies reach a simulated
 * vehicle, and prints the figures with qInfo. Both path cases set up a TerrainTileManager of their
 * own, fed by an .hgt file or by tiles handed to it, and pass it to heightsPerSecond, which keeps
 * the fastest round. The pacing case uses the shared tile manager instead and stamps each
 * TERRAIN_DATA message on arrival. The goals stand only in the printed text; no check compares a
 * figure with them.
 */
#include "HgtFile.h"
#include "TerrainTestTiles.h"
#include "VehicleTestFixture.h"

#include "MorvikTerrainController.h"
#include "TerrainProtocolHandler.h"
#include "TerrainQuery.h"
#include "VntTestApp.h"

#include "VntMavlink.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

constexpr int kPathPoints = 10000;
constexpr int kRounds     = 20;

// kPathPoints points along a diagonal from start, step degrees apart.
QList<QGeoCoordinate> diagonal(const QGeoCoordinate& start, double step)
{
    QList<QGeoCoordinate> points;
    points.reserve(kPathPoints);
    for (int i = 0; i < kPathPoints; i++) {
        points.append(QGeoCoordinate(start.latitude() + i * step, start.longitude() + i * step * 0.7));
    }
    return points;
}

// Heights per second of the lookup over points, best of kRounds.
double heightsPerSecond(TerrainTileManager& manager, const QList<QGeoCoordinate>& points)
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (int round = 0; round < kRounds; round++) {
        // A fresh list each round, so the count check below sees the heights of this round alone.
        QList<double> heights;
        bool error = false;
        QElapsedTimer timer;
        timer.start();
        const bool complete = manager.getAltitudesForCoordinates(points, heights, error);
        best = qMin(best, timer.nsecsElapsed());
        if (!complete || error || heights.count() != points.count()) {
            // QVERIFY returns without a value and cannot be used in a function returning double,
            // so a broken lookup is reported as -1 and fails the caller's rate > 0 check.
            return -1;
        }
    }
    // Nanoseconds to seconds: 10,000 points in 50,000,000 ns are 0.05 s, or 200,000 a second.
    return points.count() / (best / 1e9);
}

} // namespace

// Figures of the terrain heights: lookups along a long path from an SRTM file
// and from tiles in memory, the first lookup in a 1 arc-second file, and the
// pacing of TERRAIN_DATA. Not a pass/fail test of speed: the figures are
// printed; only a broken lookup fails.
class TerrainBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void pathFromHgtFile();
    void pathFromTilesInMemory();
    void firstLookupInOneArcSecondFile();
    void terrainDataPacing();
};

void TerrainBenchmark::pathFromHgtFile()
{
    QTemporaryDir dir;
    QVERIFY(HgtFile::write(dir.filePath("N45E007.hgt"), HgtFile::kSamples3ArcSeconds));
    MorvikTerrainController files(nullptr, nullptr);
    QCOMPARE(files.loadHgtFile(dir.filePath("N45E007.hgt")), QString());

    TerrainTileManager manager;
    // Fetches nothing, so heights can come only from the local source below.
    manager.setTileSource([](int, int) {});
    // Captures files by reference; manager is declared later and so is destroyed first.
    manager.setLocalHeightSource([&files](const QGeoCoordinate& coordinate, double* height) {
        return files.getAltitude(coordinate, height);
    });
    // The last point is 9,999 steps on, at about 45.910, 7.640, so the whole path stays inside the
    // N45E007 file.
    const double rate = heightsPerSecond(manager, diagonal(QGeoCoordinate(45.01, 7.01), 0.00009));
    QVERIFY(rate > 0);
    qInfo().noquote() << QStringLiteral("Heights from an .hgt file along a %1-point path: %2 per second (goal 200,000)")
                             .arg(kPathPoints).arg(qRound64(rate));
}

void TerrainBenchmark::pathFromTilesInMemory()
{
    TerrainTileManager manager;
    QList<QPair<int, int>> fetches;
    // Notes the wanted tiles instead of downloading them; the loop below delivers them.
    manager.setTileSource([&fetches](int x, int y) { fetches.append({x, y}); });
    // Refuses each point, which leaves the tiles as the source of the heights.
    manager.setLocalHeightSource([](const QGeoCoordinate&, double*) { return false; });

    // 10,000 points over about 0.02 degree: a few tiles of 0.01 degree.
    const QList<QGeoCoordinate> points = diagonal(QGeoCoordinate(45.0005, 7.0005), 0.0000018);
    QList<double> heights;
    bool error = false;
    while (!manager.getAltitudesForCoordinates(points, heights, error)) {
        // An incomplete lookup must have asked for a tile. Without this check takeLast would run
        // on an empty list.
        QVERIFY(!fetches.isEmpty());
        const QPair<int, int> tile = fetches.takeLast();
        manager.tileFetched(tile.first, tile.second, TerrainTestTiles::tileBytes(tile.first, tile.second, 321),
                            QNetworkReply::NoError);
        heights.clear();
    }
    // The loop ended with a complete lookup, so fetching is not part of the timed rounds.
    const double rate = heightsPerSecond(manager, points);
    QVERIFY(rate > 0);
    qInfo().noquote() << QStringLiteral("Heights from tiles in memory along a %1-point path: %2 per second")
                             .arg(kPathPoints).arg(qRound64(rate));
}

void TerrainBenchmark::firstLookupInOneArcSecondFile()
{
    QTemporaryDir dir;
    QVERIFY(HgtFile::write(dir.filePath("N46E008.hgt"), HgtFile::kSamples1ArcSecond));
    qint64 worst = 0;
    qint64 best = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 5; round++) {
        // A new controller each round, so that every timed call is the first one on its object;
        // loading stays outside the timer.
        MorvikTerrainController files(nullptr, nullptr);
        files.loadHgtFile(dir.filePath("N46E008.hgt"));
        double height = 0;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(files.getAltitude(QGeoCoordinate(46.5, 8.5), &height));
        const qint64 elapsed = timer.nsecsElapsed();
        worst = qMax(worst, elapsed);
        best = qMin(best, elapsed);
        // The point is the middle of the tile: half of 3600 intervals is sample 1800 both ways,
        // whichever edge rows are counted from.
        QCOMPARE(height, double(HgtFile::sampleHeight(1800, 1800)));
    }
    qInfo().noquote() << QStringLiteral("First lookup in a 25.9 MB 1 arc-second file (file in the page cache): "
                                        "best %1 ms, worst %2 ms of 5 (goal < 150 ms)")
                             .arg(best / 1e6, 0, 'f', 1).arg(worst / 1e6, 0, 'f', 1);
}

void TerrainBenchmark::terrainDataPacing()
{
    terrainTileManager()->setLocalHeightSource([](const QGeoCoordinate&, double* height) { *height = 100; return true; });
    ConnectedVehicle connected;
    QVERIFY(connected.connect(9));
    connected.sim->clearReceived();

    QElapsedTimer clock;
    QList<qint64> arrivals;
    connect(connected.sim.get(), &SimulatedVehicle::messageReceived, this, [&](const mavlink_message_t& message) {
        if (message.msgid == MAVLINK_MSG_ID_TERRAIN_DATA) {
            arrivals.append(clock.nsecsElapsed());
        }
    });

    // Payload in MAVLink wire order, 18 bytes: mask (8), latitude (4), longitude (4), grid spacing
    // (2). Coordinates are degrees times 1e7.
    QByteArray request(18, '\0');
    // The low 56 bits are set, one for each block asked for, hence the 56 arrivals expected below.
    qToLittleEndian<quint64>(0x00FFFFFFFFFFFFFFull, request.data());
    qToLittleEndian<qint32>(-353632610, request.data() + 8);
    qToLittleEndian<qint32>(1491652300, request.data() + 12);
    qToLittleEndian<quint16>(100, request.data() + 16);
    clock.start();
    QVERIFY(connected.sim->send(connected.sim->frame(MAVLINK_MSG_ID_TERRAIN_REQUEST, request)));
    QVERIFY(QTest::qWaitFor([&arrivals]() { return arrivals.count() >= 56; }, kVntWaitMs));
    // Waits on after the 56th block, so that a surplus one would break the exact count.
    QTest::qWait(300);
    QCOMPARE(arrivals.count(), 56);

    // 56 blocks have 55 gaps, so the rate is 55 / total: at 12 a second the blocks span about 4.6
    // s.
    const double total = (arrivals.last() - arrivals.first()) / 1e9;
    qint64 shortest = std::numeric_limits<qint64>::max();
    qint64 longest = 0;
    for (int i = 1; i < arrivals.count(); i++) {
        shortest = qMin(shortest, arrivals[i] - arrivals[i - 1]);
        longest = qMax(longest, arrivals[i] - arrivals[i - 1]);
    }
    qInfo().noquote() << QStringLiteral("TERRAIN_DATA pacing: 56 blocks in %1 s from the request (%2 s first to last), "
                                        "%3 a second, gaps %4..%5 ms (goal 12 +- 1 a second, under 5 s)")
                             .arg(arrivals.last() / 1e9, 0, 'f', 3).arg(total, 0, 'f', 3)
                             .arg(55 / total, 0, 'f', 2).arg(shortest / 1e6, 0, 'f', 1).arg(longest / 1e6, 0, 'f', 1);
}

VNT_TEST_APP_MAIN(TerrainBenchmark)
#include "TerrainBenchmark.moc"
