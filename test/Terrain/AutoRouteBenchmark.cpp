#include "TerrainTestTiles.h"
#include "VehicleTestFixture.h"

#include "AutoRouteController.h"
#include "AutoRouteManager.h"
#include "SimulatedMissionServer.h"
#include "TerrainQuery.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int kRerouteRounds = 5;

} // namespace

// Figures of a 5 km reroute on terrain already in memory: from the vehicle's
// request to the station's answer 100 (route computed and handed to the
// upload), against the goal of 700 ms. The coordinate batching of the terrain
// queries waits 500 ms before it looks up, so most of the figure is that wait.
// Not a pass/fail test of speed: the figures are printed.
class AutoRouteBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void fiveKilometreReroute();
};

void AutoRouteBenchmark::fiveKilometreReroute()
{
    // Tiles come from memory after their first fetch; no local files.
    terrainTileManager()->setLocalHeightSource([](const QGeoCoordinate&, double*) { return false; });
    terrainTileManager()->setTileSource([](int x, int y) {
        QTimer::singleShot(0, [x, y]() {
            terrainTileManager()->tileFetched(x, y, TerrainTestTiles::tileBytes(x, y, qint16(300 + (x + y) % 50)),
                                              QNetworkReply::NoError);
        });
    });

    ConnectedVehicle connected;
    SimulatedMissionServer* server = nullptr;
    QVERIFY(connected.connect(9, [&server](SimulatedVehicle* sim) { server = new SimulatedMissionServer(sim); }));
    const QGeoCoordinate start(46.8123456, 7.4123456);
    const QGeoCoordinate end = start.atDistanceAndAzimuth(5000, 30);

    auto reroute = [&](qint64& answerMsecs) {
        connected.sim->clearReceived();
        QElapsedTimer timer;
        timer.start();
        if (!connected.sim->sendRouteRequest(start.latitude(), start.longitude(), 500, end.latitude(), end.longitude(), 500, 1, 0)) {
            return false;
        }
        const bool answered = QTest::qWaitFor([&]() {
            const auto acks = connected.sim->routeAcks();
            return !acks.isEmpty() && acks.last().status != 50;
        }, 30000);
        answerMsecs = timer.elapsed();
        const auto acks = connected.sim->routeAcks();
        return answered && acks.last().status == 100
               && QTest::qWaitFor([&]() { return !connected.vehicle->autoRouteManager()->inProgress(); }, 30000);
    };

    qint64 first = 0;
    QVERIFY(reroute(first));   // fetches the tiles
    QList<qint64> rounds;
    for (int i = 0; i < kRerouteRounds; ++i) {
        qint64 msecs = 0;
        QVERIFY(reroute(msecs));
        rounds.append(msecs);
    }
    QCOMPARE(server->items(3).count(), 2);
    std::sort(rounds.begin(), rounds.end());
    const int points = connected.vehicle->autoRouteController()->coordinatesGenerated().count();
    qInfo().noquote() << QStringLiteral("5 km reroute (%1 terrain samples): first (tiles fetched) %2 ms; on cached terrain "
                                        "median %3 ms, best %4 ms, worst %5 ms (goal < 700 ms)")
                             .arg(points).arg(first).arg(rounds[rounds.count() / 2]).arg(rounds.first()).arg(rounds.last());
}

VNT_TEST_APP_MAIN(AutoRouteBenchmark)
#include "AutoRouteBenchmark.moc"
