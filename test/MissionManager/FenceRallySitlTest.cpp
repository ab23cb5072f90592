/*
 * Sends a fence and two rally points to a simulated ArduPilot copter, clears the local copies,
 * downloads both again and compares them with the plan sections they came from. The simulator is
 * started and a vehicle connected once for the whole class, and the test works on that shared
 * vehicle. Data goes from JSON into the plan's controllers, through the vehicle's fence and rally
 * managers, and back the same way. The order matters: the controllers need the vehicle before a
 * transfer, and each transfer ends before the next begins.
 */
#include "SitlStation.h"

#include "Fact.h"
#include "GeoFenceController.h"
#include "GeoFenceManager.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "RallyPointManager.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntFenceCircle.h"
#include "VntFencePolygon.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "../common/VntPeerSkip.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int transferTimeoutMsecs = 60000;

// A plan file's fence and rally sections about ArduPilot's simulated home
// (-35.363261, 149.165230).
const QByteArray planSections = R"({
    "geoFence": {
        "version": 2,
        "polygons": [ { "version": 1, "inclusion": true,
                        "polygon": [[-35.3580, 149.1600], [-35.3580, 149.1700], [-35.3680, 149.1700], [-35.3680, 149.1600]] } ],
        "circles": [ { "version": 1, "inclusion": false, "circle": { "center": [-35.3620, 149.1640], "radius": 40 } } ],
        "breachReturn": [-35.3630, 149.1650, 25]
    },
    "rallyPoints": {
        "version": 2,
        "points": [[-35.3610, 149.1630, 30], [-35.3650, 149.1670, 45]]
    }
})";

// Compares position only and leaves altitude out. 1e-7 degrees is about 1 cm of latitude. An
// invalid coordinate holds NaN, for which both comparisons are false, so a point that never
// arrived is near nothing.
bool near(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return std::fabs(a.latitude() - b.latitude()) <= 1e-7 && std::fabs(a.longitude() - b.longitude()) <= 1e-7;
}

} // namespace

// A fence and rally points from a plan file's sections to ArduPilot's copter
// simulator through the plan's controllers, and back.
class FenceRallySitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fenceAndRallyRoundTrip();

private:
    SitlPeer          _sitl;
    QPointer<Vehicle> _vehicle;
};

void FenceRallySitlTest::initTestCase()
{
    if (!SitlPeer::available()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot simulator not found at %1 (set VNT_SITL_DIR): test skipped")
                         .arg(SitlPeer::binary())));
    }
    QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));

    // An empty string means success; other text is the reason for the failure. The port is read
    // only after the simulator has started.
    const QString connected = VntSitlStation::connect(_sitl.port(), QStringLiteral("sitl"), _vehicle);
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
}

void FenceRallySitlTest::cleanupTestCase()
{
    // Qt Test calls this after a failed or skipped initTestCase too, so both calls are also
    // reached with no simulator running.
    VntSitlStation::disconnectAll();
    _sitl.stop();
}

void FenceRallySitlTest::fenceAndRallyRoundTrip()
{
    PlanMasterController master;
    master.setFlyView(false);
    master.start();
    // The controllers used below belong to this master, so it must have taken the connected
    // vehicle as its own before they are asked what is supported.
    QVERIFY(QTest::qWaitFor([&]() { return master.managerVehicle() == _vehicle; }, kVntWaitMs));

    GeoFenceController* fence = master.geoFenceController();
    RallyPointController* rally = master.rallyPointController();
    QVERIFY(fence->supported());
    QVERIFY(rally->supported());

    const QJsonObject plan = QJsonDocument::fromJson(planSections).object();
    QString errorString;
    QVERIFY2(fence->load(plan[QStringLiteral("geoFence")].toObject(), errorString), qPrintable(errorString));
    QVERIFY2(rally->load(plan[QStringLiteral("rallyPoints")].toObject(), errorString), qPrintable(errorString));

    GeoFenceManager* fenceManager = _vehicle->geoFenceManager();
    RallyPointManager* rallyManager = _vehicle->rallyPointManager();
    // Both spies are attached before the first transfer and stay for the downloads, so an error in
    // either direction is counted.
    QSignalSpy fenceErrors(fenceManager, &PlanManager::error);
    QSignalSpy rallyErrors(rallyManager, &PlanManager::error);

    // transfer only tells whether the exchange ended. Whether it ended well is read from the error
    // spies afterwards.
    QVERIFY2(VntSitlStation::transfer(fenceManager, [&]() { fence->sendToVehicle(); }), "fence upload never ended");
    QVERIFY2(VntSitlStation::transfer(rallyManager, [&]() { rally->sendToVehicle(); }), "rally upload never ended");
    // The message may be built even when the check passes, and first() must not be called on an
    // empty list, hence the second isEmpty().
    QVERIFY2(fenceErrors.isEmpty(), qPrintable(fenceErrors.isEmpty() ? QString() : fenceErrors.first().at(1).toString()));
    QVERIFY2(rallyErrors.isEmpty(), qPrintable(rallyErrors.isEmpty() ? QString() : rallyErrors.first().at(1).toString()));

    // Without this the checks below would pass on the shapes left over from load, even if the
    // download brought nothing.
    fence->removeAll();
    rally->removeAll();
    QVERIFY2(VntSitlStation::transfer(fenceManager, [&]() { fence->loadFromVehicle(); }), "fence download never ended");
    QVERIFY2(VntSitlStation::transfer(rallyManager, [&]() { rally->loadFromVehicle(); }), "rally download never ended");
    QVERIFY(fenceErrors.isEmpty());
    QVERIFY(rallyErrors.isEmpty());

    QCOMPARE(fence->polygons()->count(), 1);
    const auto* polygon = fence->polygons()->value<VntFencePolygon*>(0);
    QVERIFY(polygon->inclusion());
    QCOMPARE(polygon->count(), 4);
    QVERIFY(near(polygon->vertexCoordinate(2), QGeoCoordinate(-35.3680, 149.1700)));
    QCOMPARE(fence->circles()->count(), 1);
    const auto* circle = fence->circles()->value<VntFenceCircle*>(0);
    QVERIFY(!circle->inclusion());
    QCOMPARE(circle->radius()->rawValue().toDouble(), 40.0);
    QVERIFY(near(circle->center(), QGeoCoordinate(-35.3620, 149.1640)));
    QVERIFY(near(fence->breachReturnPoint(), QGeoCoordinate(-35.3630, 149.1650)));

    QCOMPARE(rally->points()->count(), 2);
    QVERIFY(near(rally->points()->value<RallyPoint*>(0)->coordinate(), QGeoCoordinate(-35.3610, 149.1630)));
    QCOMPARE(rally->points()->value<RallyPoint*>(1)->coordinate().altitude(), 45.0);
}

VNT_TEST_APP_MAIN(FenceRallySitlTest)

#include "FenceRallySitlTest.moc"
