/*
 * Sends a plan file to a running copter simulator, reads it back into a second, independent plan
 * and compares the two through their saved JSON. initTestCase() starts the simulator, makes its
 * vehicle the active one and waits until that vehicle's own plan transfers have ended; the round
 * trip depends on this state, because each plan view it creates works with the active vehicle. The
 * items are compared key by key and not as whole documents, since the autopilot does not hand back
 * each field as it was given.
 */
#include "SitlStation.h"

#include "AppSettings.h"
#include "GeoFenceManager.h"
#include "LinkManager.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MultiVehicleManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "RallyPointController.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "../common/VntPeerSkip.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int transferTimeoutMsecs = 60000;
// Coordinates travel as degrees × 10^7, parameters as 32-bit floats.
constexpr double coordinateTolerance = 1.5e-7;

// Two NaN count as equal, which a difference alone cannot show: NaN minus NaN is NaN and compares
// false with a tolerance. With NaN on one side only the result is false, so a lost value still
// fails the test.
bool sameParameter(double a, double b, double tolerance)
{
    return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= tolerance;
}

} // namespace

// A plan file goes to ArduPilot's copter simulator through the plan master
// controller and comes back equal, read into a second plan.
class PlanFileSitlTest : public QObject
{
    Q_OBJECT

private slots:
    // When this fails or skips, Qt Test leaves out the round trip and goes on to
    // cleanupTestCase(), so planFileRoundTrip() can use _vehicle without checking it again.
    void initTestCase();
    void cleanupTestCase();
    void planFileRoundTrip();

private:
    std::unique_ptr<PlanMasterController> _planView()
    {
        auto master = std::make_unique<PlanMasterController>();
        master->setFlyView(false);
        master->start();
        return master;
    }

    SitlPeer          _sitl;
    QPointer<Vehicle> _vehicle;
};

void PlanFileSitlTest::initTestCase()
{
    if (!SitlPeer::available()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot simulator not found at %1 (set VNT_SITL_DIR): test skipped")
                         .arg(SitlPeer::binary())));
    }
    QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));

    // An empty text means success, and from then on _vehicle points to the simulator's vehicle.
    const QString connected = VntSitlStation::connect(_sitl.port(), QStringLiteral("sitl"), _vehicle);
    QVERIFY2(connected.isEmpty(), qPrintable(connected));
    QVERIFY(_vehicle->apmFirmware());
    QVERIFY2(VntSitlStation::waitActive(_vehicle), "the simulator's vehicle never became the active vehicle");
    // The connect sequence's own plan requests end before ours start.
    auto idle = [this]() {
        return !_vehicle->missionManager()->inProgress() && !_vehicle->geoFenceManager()->inProgress()
               && !_vehicle->rallyPointManager()->inProgress();
    };
    // Gives requests that have not started yet the time to begin. Checked at once, idle could be
    // true only because none of them was under way.
    QTest::qWait(3000);
    QVERIFY2(QTest::qWaitFor(idle, 120000), "the vehicle's initial plan requests never ended");
}

void PlanFileSitlTest::cleanupTestCase()
{
    VntSitlStation::disconnectAll();
    _sitl.stop();
}

void PlanFileSitlTest::planFileRoundTrip()
{
    auto sender = _planView();
    QVERIFY(!sender->offline());
    QString error;
    QVERIFY2(sender->loadFile(QStringLiteral(VNT_PLAN_FIXTURES "/sitl_copter.plan"), error), qPrintable(error));

    // Just after boot ArduPilot may answer a mission count with "no space"
    // until its storage is up: retried a few times.
    bool sent = false;
    for (int attempt = 0; attempt < 5 && !sent; attempt++) {
        // Made anew in each attempt, so that an error of an earlier attempt does not count against
        // a later one that succeeds.
        QSignalSpy errors(_vehicle->missionManager(), &PlanManager::error);
        sender->sendToVehicle();
        QVERIFY2(QTest::qWaitFor([&]() { return !sender->sendChainInProgress() && !sender->syncInProgress(); }, transferTimeoutMsecs),
                 "the upload chain never ended");
        // The chain ends after a failure too, so its end proves nothing. An attempt counts when
        // the mission manager reported no error and the plan is no longer dirty.
        sent = errors.isEmpty() && !sender->dirty();
        if (!sent) {
            QTest::qWait(2000);
        }
    }
    QVERIFY2(sent, "the upload failed");

    auto reader = _planView();
    // Starting the view may already set off a transfer. It has to end before the spy is attached,
    // or its items could be taken for those of the load below.
    QVERIFY2(QTest::qWaitFor([&]() { return !reader->syncInProgress(); }, transferTimeoutMsecs), "a transfer never ended");
    QSignalSpy fromVehicle(reader->missionController(), &MissionController::newItemsFromVehicle);
    reader->loadFromVehicle();
    QVERIFY2(QTest::qWaitFor([&]() { return fromVehicle.count() > 0 && !reader->syncInProgress(); }, transferTimeoutMsecs),
             "the download never ended");

    // Every item of the plan comes back with its command, frame and parameters.
    const QJsonArray sentItems = sender->saveToJson().object()[QStringLiteral("mission")].toObject()[QStringLiteral("items")].toArray();
    const QJsonArray readItems = reader->saveToJson().object()[QStringLiteral("mission")].toObject()[QStringLiteral("items")].toArray();
    // Comes before the loop, which indexes both arrays with the sent one's range.
    QCOMPARE(readItems.count(), sentItems.count());
    for (int i = 0; i < sentItems.count(); i++) {
        const QJsonObject a = sentItems[i].toObject();
        const QJsonObject b = readItems[i].toObject();
        const QString where = QStringLiteral("item %1").arg(i);
        QVERIFY2(a[QStringLiteral("command")] == b[QStringLiteral("command")], qPrintable(where));
        // ArduPilot keeps no frame for commands without a position.
        if (a.contains(QStringLiteral("AltitudeMode"))) {
            QVERIFY2(a[QStringLiteral("frame")] == b[QStringLiteral("frame")], qPrintable(where));
            QVERIFY2(a[QStringLiteral("Altitude")] == b[QStringLiteral("Altitude")], qPrintable(where));
        }
        QVERIFY2(a[QStringLiteral("doJumpId")] == b[QStringLiteral("doJumpId")], qPrintable(where));
        const QJsonArray pa = a[QStringLiteral("params")].toArray();
        const QJsonArray pb = b[QStringLiteral("params")].toArray();
        for (int p = 0; p < 7; p++) {
            // ArduPilot keeps no yaw of a waypoint or takeoff it was not given: NaN comes back as 0.
            const double expected = (p == 3 && pa[p].isNull()) ? 0.0 : pa[p].toDouble(qQNaN());
            // A null stands for NaN. Sent at index 3 it is expected as 0, and both 0 and null are
            // accepted there on return; at another index it has to come back as null.
            const double got      = pb[p].isNull() ? (p == 3 ? 0.0 : qQNaN()) : pb[p].toDouble();
            // Indexes 4 and 5 are latitude and longitude. One step of 1e-7 degrees off passes, two
            // steps fail.
            const double tolerance = (p == 4 || p == 5) ? coordinateTolerance : 1e-4;
            QVERIFY2(sameParameter(expected, got, tolerance),
                     qPrintable(QStringLiteral("%1 param%2: %3 != %4").arg(where).arg(p + 1).arg(expected, 0, 'f', 8).arg(got, 0, 'f', 8)));
        }
    }
    // Shows that the transfer went beyond the mission: the rally point was carried both ways as
    // well.
    QCOMPARE(reader->rallyPointController()->points()->count(), 1);
}

VNT_TEST_APP_MAIN(PlanFileSitlTest)

#include "PlanFileSitlTest.moc"
