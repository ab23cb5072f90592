// Time per item of the vendor missions' transfer manager: a 2,000-item
// mapping mission uploaded to and downloaded from the simulated vehicle, with
// the peer's own time taken out. The station and the simulated vehicle share
// the thread, so the waits block in the event loop rather than poll with
// sleeps. Labelled "benchmark": not in the CI run.

#include "MissionItem.h"
#include "MorvikMessages.h"
#include "MorvikMissionController.h"
#include "MorvikPlanManager.h"
#include "QmlObjectListModel.h"
#include "SimulatedMissionServer.h"
#include "SimulatedParameterServer.h"
#include "VehicleTestFixture.h"
#include "VntEventWait.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

constexpr int kBenchItems = 2000;

// A mapping mission's shape: transects of photo waypoints with trigger-distance items.
QList<MissionItem*> mappingItems(QObject* parent)
{
    QList<MissionItem*> items;
    items << new MissionItem(0, 22, 3, 80, 0, 10, 0, 47.39, 8.54, 80, true, false, parent);
    int seq = 1;
    for (int leg = 0; items.count() < kBenchItems; leg++) {
        const double lat = 47.39 + leg * 0.0003;
        items << new MissionItem(seq++, 16, 3, 0, 0, 0, 0, lat, 8.54, 80, true, false, parent);
        if (items.count() < kBenchItems) {
            items << new MissionItem(seq++, 206, 2, 25, -1, 0, 0, 0, 0, 0, true, false, parent);
        }
        if (items.count() < kBenchItems) {
            items << new MissionItem(seq++, 16, 3, 0, 0, 0, 0, lat, 8.56, 80, true, false, parent);
        }
        if (items.count() < kBenchItems) {
            items << new MissionItem(seq++, 206, 2, 0, -1, 0, 0, 0, 0, 0, true, false, parent);
        }
    }
    return items;
}

} // namespace

class MorvikPlanTransferBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void simulatedVehicle();
};

void MorvikPlanTransferBenchmark::simulatedVehicle()
{
    QStringList said;
    MorvikMessages::setObserver([&](MorvikMessages::Kind kind, int, const QString& text) {
        if (kind == MorvikMessages::Speech) {
            said << text;
        }
    });
    ConnectedVehicle connected;
    SimulatedMissionServer* server = nullptr;
    QVERIFY(connected.connect(1, [&](SimulatedVehicle* sim) {
        sim->answerConnectRequests(0x4 | 0x4000 | 0x2000);
        server = new SimulatedMissionServer(sim);
        auto* parameters = new SimulatedParameterServer(sim);
        parameters->setInt(QStringLiteral("SYSID_THISMAV"), MAV_PARAM_TYPE_INT32, 1);
    }));
    QVERIFY(QTest::qWaitFor([&]() { return connected.vehicle->initialPlanRequestComplete(); }, kVntWaitMs));

    MorvikMissionController* controller = vntApp()->toolbox()->morvikMissionController();
    MorvikPlanManager* manager = controller->planManager();
    const QList<MissionItem*> items = mappingItems(this);

    for (int run = 0; run < 3; run++) {
        said.clear();
        server->resetBusy();
        QElapsedTimer upTimer;
        upTimer.start();
        manager->writeMissionItems(items, 0);
        QVERIFY(vntWaitForEvents([&]() { return said.contains(QStringLiteral("mission upload success")); }, 600000));
        // The announcement's own delay is not transfer time.
        const double up = upTimer.nsecsElapsed() / 1e6 - MorvikPlanManager::kSuccessDelayMsecs;
        const double upPeer = server->busyNsecs() / 1e6;
        QCOMPARE(server->items(0).count(), kBenchItems);

        // No earlier download to remove: its waits are not transfer time.
        while (controller->missions()->count() > 0) {
            delete controller->missions()->removeAt(0);
        }
        server->resetBusy();
        QElapsedTimer downTimer;
        downTimer.start();
        controller->loadMissionFromVehicle();
        QVERIFY(vntWaitForEvents([&]() { return said.contains(QStringLiteral("mission download success")); }, 600000));
        const double down = downTimer.nsecsElapsed() / 1e6;
        const double downPeer = server->busyNsecs() / 1e6;

        qInfo().noquote() << QStringLiteral("simulated vehicle, run %1, %2 items: upload %3 ms (peer %4 ms) = %5 ms/item beyond the peer; "
                                            "download and rebuild %6 ms (peer %7 ms) = %8 ms/item beyond the peer")
                             .arg(run + 1).arg(kBenchItems).arg(up, 0, 'f', 1).arg(upPeer, 0, 'f', 1)
                             .arg((up - upPeer) / kBenchItems, 0, 'f', 3).arg(down, 0, 'f', 1).arg(downPeer, 0, 'f', 1)
                             .arg((down - downPeer) / kBenchItems, 0, 'f', 3);
    }
    QmlObjectListModel* missions = controller->missions();
    while (missions->count() > 0) {
        delete missions->removeAt(0);
    }
    MorvikMessages::setObserver({});
}

VNT_TEST_APP_MAIN(MorvikPlanTransferBenchmark)

#include "MorvikPlanTransferBenchmark.moc"
