/*
 * Sends a fixed-wing plan to a running ArduPilot plane simulator, downloads it again and checks
 * that the landing comes back as the pattern that was planned. initTestCase() starts the simulator
 * and fills _vehicle through the connection; the round trip then waits until a new plan master has
 * taken up that vehicle. The planned values are noted before the download, and the raw mission
 * items and rebuilt visual items are compared with them.
 */
#include "SitlStation.h"

#include "FixedWingLandingComplexItem.h"
#include "LinkManager.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "TCPLink.h"
#include "VTOLLandingComplexItem.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntMAVLinkQml.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "../common/VntPeerSkip.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int sitlTransferTimeoutMsecs = 60000;
constexpr int sitlClassFixedWing       = 1;

// ArduPilot's default simulated home.
const QGeoCoordinate sitlHome(-35.3632610, 149.1652300, 584);

} // namespace

// A fixed-wing plan ending in a landing pattern, uploaded to ArduPilot's plane
// simulator and read back: the landing sequence the vehicle reports folds
// into one landing pattern again.
class LandingPatternSitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void landingPatternRoundTrip();

private:

    SitlPeer          _sitl;
    QPointer<Vehicle> _vehicle;
};

void LandingPatternSitlTest::initTestCase()
{
    if (!QFileInfo(SitlPeer::planeBinary()).isExecutable()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot plane simulator not found at %1 (set VNT_SITL_DIR): test skipped")
                         .arg(SitlPeer::planeBinary())));
    }
    _sitl.setVehicle(QStringLiteral("arduplane"), QStringLiteral("plane"), QStringLiteral("plane.parm"));
    QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));

    // The result is an error text: empty means connected, with _vehicle set.
    const QString connected = VntSitlStation::connect(_sitl.port(), QStringLiteral("sitl-plane"), _vehicle);
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    QVERIFY(_vehicle->apmFirmware());
    QCOMPARE(VntMAVLink::vehicleClass(_vehicle->vehicleType()), sitlClassFixedWing);
}

void LandingPatternSitlTest::cleanupTestCase()
{
    // The links are closed while the simulator is still running, and only then is it stopped.
    VntSitlStation::disconnectAll();
    _sitl.stop();
}

void LandingPatternSitlTest::landingPatternRoundTrip()
{
    auto master = std::make_unique<PlanMasterController>();
    master->setFlyView(false);
    master->start();
    QVERIFY2(QTest::qWaitFor([&]() { return master->managerVehicle() == _vehicle; }, kVntWaitMs), "the plan never took the simulator as its vehicle");
    QCOMPARE(VntMAVLink::vehicleClass(master->controllerVehicle()->vehicleType()), sitlClassFixedWing);
    MissionManager* manager = _vehicle->missionManager();
    // A download is already under way for the new vehicle; waiting for its end keeps it from
    // overlapping the upload below.
    QVERIFY2(QTest::qWaitFor([&]() { return !manager->inProgress(); }, sitlTransferTimeoutMsecs), "the first download never ended");

    MissionController* controller = master->missionController();
    controller->insertSimpleMissionItem(sitlHome.atDistanceAndAzimuth(800, 0), -1, false);
    auto* planned = qobject_cast<FixedWingLandingComplexItem*>(controller->insertLandItem(sitlHome, -1, false));
    QVERIFY(planned);
    // A counter-clockwise loiter travels as a negative radius, so this choice also tests the sign.
    // Direction, heading and altitude are set before the landing point, because the first
    // placement works out the approach point from the values present.
    planned->loiterClockwise()->setRawValue(false);
    planned->landingHeading()->setRawValue(135.0);
    planned->finalApproachAltitude()->setRawValue(45.0);
    planned->setLandingCoordinate(sitlHome.atDistanceAndAzimuth(200, 180));
    planned->setWizardMode(false);
    QCOMPARE(planned->readyForSaveState(), VisualMissionItem::ReadyForSave);
    // ArduPilot plans start without the capture stops: land start, loiter, land.
    QCOMPARE(planned->lastSequenceNumber() - planned->sequenceNumber(), 2);

    // Noted now, because the download replaces the visual items and planned must not be used after
    // it.
    const QGeoCoordinate plannedLanding  = planned->landingCoordinate();
    const QGeoCoordinate plannedApproach = planned->finalApproachCoordinate();
    const double plannedRadius   = planned->loiterRadius()->rawValue().toDouble();
    const double plannedDistance = planned->landingDistance()->rawValue().toDouble();

    // Just after boot ArduPilot answers a mission count with "no space" until
    // its mission storage is up: the upload is tried again for a while.
    QString errorText;
    bool sent = false;
    QElapsedTimer sinceFirstTry;
    sinceFirstTry.start();
    // qWait() keeps the event loop running between tries, so link traffic goes on. After 60 s
    // without success the last errorText is reported.
    while (!sent && sinceFirstTry.elapsed() < sitlTransferTimeoutMsecs) {
        sent = VntSitlStation::transfer(manager, [&]() { controller->sendToVehicle(); }, errorText);
        if (!sent) {
            QTest::qWait(2000);
        }
    }
    QVERIFY2(sent, qPrintable(errorText));
    // The plan's own download: the vehicle's list (its home at 0) becomes the
    // visual items, and the landing sequence at its end one pattern again.
    QSignalSpy newItems(controller, &MissionController::newItemsFromVehicle);
    QVERIFY2(VntSitlStation::transfer(manager, [&]() { controller->loadFromVehicle(); }, errorText), qPrintable(errorText));
    QVERIFY2(QTest::qWaitFor([&]() { return newItems.count() > 0; }, kVntWaitMs), "the download never reached the plan");

    // Used in failure messages: one bracket per item with command, frame and params 1 to 7,
    // latitude and longitude to the 7 decimals the wire can hold.
    QString readBack;
    for (const MissionItem* item : manager->missionItems()) {
        readBack += QStringLiteral("[%1 f%2 %3 %4 %5 %6 %7 %8 %9] ").arg(item->command()).arg(item->frame())
                        .arg(item->param1()).arg(item->param2()).arg(item->param3()).arg(item->param4())
                        .arg(item->param5(), 0, 'f', 7).arg(item->param6(), 0, 'f', 7).arg(item->param7());
    }
    // Home, the waypoint, land start, loiter and land make 5 raw items. The last three fold into
    // one, which leaves 3 visual items with the pattern at index 2.
    QCOMPARE(manager->missionItems().count(), 5);
    QmlObjectListModel& visualItems = *controller->visualItems();
    QVERIFY2(visualItems.count() == 3, qPrintable(QStringLiteral("%1 items from: %2").arg(visualItems.count()).arg(readBack)));
    QVERIFY2(visualItems.value<FixedWingLandingComplexItem*>(2),
             qPrintable(QStringLiteral("the vehicle's landing sequence was not recognised: ") + readBack));


    auto* back = visualItems.value<FixedWingLandingComplexItem*>(2);
    QVERIFY(back);
    QVERIFY(back->altitudesAreRelative());
    QVERIFY(back->useLoiterToAlt()->rawValue().toBool());
    QVERIFY(!back->loiterClockwise()->rawValue().toBool());
    QCOMPARE(back->loiterRadius()->rawValue().toDouble(), plannedRadius);
    QCOMPARE(back->finalApproachAltitude()->rawValue().toDouble(), 45.0);
    QVERIFY(!back->stopTakingPhotos()->rawValue().toBool());
    QVERIFY(!back->stopTakingVideo()->rawValue().toBool());
    // Positions travel as 1e-7 degree integers.
    QVERIFY(back->landingCoordinate().distanceTo(plannedLanding) < 0.05);
    QVERIFY(back->finalApproachCoordinate().distanceTo(plannedApproach) < 0.05);
    // Heading and distance are not sent as such; they are worked out again from the approach
    // point, the landing point and the radius, hence a tolerance instead of equality.
    QVERIFY(qAbs(back->landingHeading()->rawValue().toDouble() - 135.0) < 0.05);
    QVERIFY(qAbs(back->landingDistance()->rawValue().toDouble() - plannedDistance) < 0.1);
}

VNT_TEST_APP_MAIN(LandingPatternSitlTest)
#include "LandingPatternSitlTest.moc"
