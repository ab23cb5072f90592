#include "VehicleTestFixture.h"

#include "Fact.h"
#include "MissionManager.h"
#include "TrajectoryPoints.h"
#include "VntTestApp.h"

#include <QPointF>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

const QGeoCoordinate origin(47.3977, 8.5456, 500);

// Each step: x = metres, y = bearing in degrees, from the previous position.
using Steps = QList<QPointF>;

// The positions of a flight: origin first, then one per step.
QList<QGeoCoordinate> flight(const Steps& steps)
{
    QList<QGeoCoordinate> positions { origin };
    for (const QPointF& step : steps) {
        positions.append(positions.last().atDistanceAndAzimuth(step.x(), step.y()));
    }
    return positions;
}

constexpr uint8_t armedBaseMode = 128 | 1;   // SAFETY_ARMED | CUSTOM_MODE_ENABLED

} // namespace

// The flown track thinned for the map and the flown distance it adds up.
class TrajectoryPointsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void thinning_data();
    void thinning();
    void stopKeepsTrackAndStartClearsIt();
    void recordedWhileArmed();

private:
    Vehicle* _vehicle = nullptr;   // the offline-editing vehicle: a position source the test drives
};

void TrajectoryPointsTest::initTestCase()
{
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    qRegisterMetaType<TrajectoryPoints*>();
    _vehicle = vntApp()->toolbox()->multiVehicleManager()->offlineEditingVehicle();
    QVERIFY(_vehicle);
    QVERIFY(_vehicle->flightDistance());
}

void TrajectoryPointsTest::init()
{
    _vehicle->flightDistance()->setRawValue(0);
}

void TrajectoryPointsTest::thinning_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("updated");
    QTest::addColumn<double>("distance");

    QTest::newRow("first position") << Steps{} << 1 << 1 << 0 << 0.0;
    QTest::newRow("move of 1.9 m ignored") << Steps{ {1.9, 0} } << 1 << 1 << 0 << 0.0;
    QTest::newRow("slow drift measured from the kept point")
        << Steps{ {1.9, 0}, {0.6, 0} } << 2 << 2 << 0 << 2.5;
    QTest::newRow("straight run moves the end point")
        << Steps{ {3, 30}, {3, 30}, {3, 30} } << 2 << 2 << 2 << 9.0;
    QTest::newRow("turn of 1.6 degrees starts a segment")
        << Steps{ {3, 90}, {3, 91.6} } << 3 << 3 << 0 << 6.0;
    QTest::newRow("drift of 0.6 degrees per step, measured from the segment's start")
        << Steps{ {3, 90}, {3, 90.6}, {3, 91.2}, {3, 91.8} } << 3 << 3 << 2 << 12.0;
    QTest::newRow("crossing north starts a segment")
        << Steps{ {3, 359.5}, {3, 0.5} } << 3 << 3 << 0 << 6.0;
}

void TrajectoryPointsTest::thinning()
{
    QFETCH(Steps, steps);
    QFETCH(int, points);
    QFETCH(int, added);
    QFETCH(int, updated);
    QFETCH(double, distance);

    TrajectoryPoints track(_vehicle);
    QSignalSpy addedSpy(&track, &TrajectoryPoints::pointAdded);
    QSignalSpy updatedSpy(&track, &TrajectoryPoints::updateLastPoint);
    track.start();

    const QList<QGeoCoordinate> positions = flight(steps);
    for (const QGeoCoordinate& position : positions) {
        emit _vehicle->coordinateChanged(position);
    }

    QCOMPARE(track.list().count(), points);
    QCOMPARE(addedSpy.count(), added);
    QCOMPARE(updatedSpy.count(), updated);
    QVERIFY2(std::fabs(_vehicle->flightDistance()->rawValue().toDouble() - distance) < 0.01,
             qPrintable(_vehicle->flightDistance()->rawValue().toString()));
    // The track ends where the vehicle was last seen, unless that move was ignored.
    const QGeoCoordinate end = track.list().last().value<QGeoCoordinate>();
    QCOMPARE(end == positions.last(), distance > 0 || steps.isEmpty());
    QCOMPARE(track.list().first().value<QGeoCoordinate>(), origin);
}

void TrajectoryPointsTest::stopKeepsTrackAndStartClearsIt()
{
    TrajectoryPoints track(_vehicle);
    QSignalSpy cleared(&track, &TrajectoryPoints::pointsCleared);
    QSignalSpy added(&track, &TrajectoryPoints::pointAdded);

    track.start();
    QCOMPARE(cleared.count(), 1);
    emit _vehicle->coordinateChanged(origin);
    track.stop();
    emit _vehicle->coordinateChanged(origin.atDistanceAndAzimuth(10, 45));
    QCOMPARE(track.list().count(), 1);
    QCOMPARE(added.count(), 1);

    // Starting again wipes the last flight before its first new point.
    track.start();
    QCOMPARE(cleared.count(), 2);
    QVERIFY(track.list().isEmpty());
    emit _vehicle->coordinateChanged(origin.atDistanceAndAzimuth(10, 45));
    QCOMPARE(track.list().count(), 1);
    QCOMPARE(_vehicle->flightDistance()->rawValue().toDouble(), 0.0);
}

// A connected vehicle records its track from arming to disarming; a mission
// transfer wipes it. QML reaches it through the property "trajectoryPoints".
void TrajectoryPointsTest::recordedWhileArmed()
{
    StationFixture station;
    std::unique_ptr<SimulatedVehicle> sim;
    Vehicle* vehicle = station.connectSimulatedVehicle(11, sim);
    QVERIFY(vehicle);

    auto* track = vehicle->property("trajectoryPoints").value<TrajectoryPoints*>();
    QVERIFY(track);
    QCOMPARE(track, vehicle->trajectoryPoints());
    QSignalSpy cleared(track, &TrajectoryPoints::pointsCleared);

    // Not armed: positions are not recorded.
    emit vehicle->coordinateChanged(origin);
    QVERIFY(track->list().isEmpty());

    sim->setBaseMode(armedBaseMode);
    QVERIFY(sim->sendHeartbeat());
    QTRY_VERIFY(vehicle->armed());
    QCOMPARE(cleared.count(), 1);
    emit vehicle->coordinateChanged(origin);
    emit vehicle->coordinateChanged(origin.atDistanceAndAzimuth(5, 0));
    QCOMPARE(track->list().count(), 2);
    QVERIFY(std::fabs(vehicle->flightDistance()->rawValue().toDouble() - 5.0) < 0.01);

    sim->setBaseMode(1);
    QVERIFY(sim->sendHeartbeat());
    QTRY_VERIFY(!vehicle->armed());
    emit vehicle->coordinateChanged(origin.atDistanceAndAzimuth(50, 90));
    QCOMPARE(track->list().count(), 2);   // the landed track stays on the map

    emit vehicle->missionManager()->sendComplete(false);
    QCOMPARE(cleared.count(), 2);
    QVERIFY(track->list().isEmpty());
}

VNT_TEST_APP_MAIN(TrajectoryPointsTest)
#include "TrajectoryPointsTest.moc"
