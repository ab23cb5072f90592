// A vehicle that holds the largest mission the wire allows (65,535 items, or
// VNT_FLY_MISSION_ITEMS) connects while the main window shows the fly view:
// the longest stall of a 2 ms timer on the window's thread from the connect
// until the fly view's mission layer has made every item's map visual, the
// time that takes and the memory it adds. Goal: no stall longer than 300 ms
// while the read plan is shown (the connect and the read are reported
// apart); prints FAIL and fails when a stall is longer.

#include "../Vehicle/VehicleTestFixture.h"

#include "MissionManager.h"
#include "SimulatedMissionServer.h"
#include "SimulatedParameterServer.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

namespace {

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

} // namespace

class FlyViewMissionBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::startUserInterface();
        QVERIFY(qobject_cast<QQuickWindow*>(VntTestApp::mainWindow()));
    }

    void largestMissionIntoFlyView()
    {
        constexpr qint64 stallGoalMsecs = 300;
        const int count = qEnvironmentVariableIsSet("VNT_FLY_MISSION_ITEMS") ? qEnvironmentVariableIntValue("VNT_FLY_MISSION_ITEMS")
                                                                              : 65535;
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        // The layer is made again whenever the map is: looked up again when
        // it has gone. Not on every poll: a walk over a window of thousands
        // of map items takes long enough to show as a stall of its own.
        QPointer<QObject> layer;
        auto builtVisuals = [window, &layer]() {
            if (!layer) {
                layer = VntQmlTest::findItem(window->contentItem(), QStringLiteral("flyMissionLayer"));
            }
            return layer ? layer->property("builtVisualCount").toInt() : -1;
        };
        QVERIFY2(builtVisuals() >= 0, "no mission layer in the fly view");

        QList<SimulatedMissionServer::Item> items;
        items.reserve(count);
        for (int i = 0; i < count; i++) {
            SimulatedMissionServer::Item item;
            item.seq = uint16_t(i);
            item.command = 16;
            item.frame = 3;
            item.x = int32_t(std::lround((47.39 + (i % 250) * 2e-5) * 1e7));
            item.y = int32_t(std::lround((8.54 + (i / 250) * 2e-5) * 1e7));
            item.z = 20;
            item.autocontinue = 1;
            items.append(item);
        }

        QElapsedTimer sinceTick;
        qint64 longestStall = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        connect(&ticker, &QTimer::timeout, this, [&]() { longestStall = qMax(longestStall, sinceTick.restart()); });

        const double before = residentMiB();
        QElapsedTimer total;
        total.start();
        sinceTick.start();
        ticker.start(2);

        ConnectedVehicle connected;
        const bool connectedOk = connected.connect(1, [&](SimulatedVehicle* sim) {
            sim->answerConnectRequests(0x2000 | 0x4);
            auto* server = new SimulatedMissionServer(sim);
            server->setItems(0, items);
            auto* parameters = new SimulatedParameterServer(sim);
            parameters->setInt(QStringLiteral("SYSID_THISMAV"), MAV_PARAM_TYPE_INT32, 1);
        });
        items.clear();
        QVERIFY(connectedOk);
        qint64 readAt = -1;
        qint64 stallUntilRead = -1;
        const bool built = QTest::qWaitFor([&]() {
            if (readAt < 0 && connected.vehicle->initialPlanRequestComplete()) {
                readAt = total.elapsed();
                // From here on the stalls are the plan's display alone.
                stallUntilRead = longestStall;
                longestStall = 0;
            }
            // The simulated vehicle's record of what it heard is the test's memory.
            connected.sim->clearReceived();
            return builtVisuals() == count + 1;
        }, 1800000);
        const qint64 builtAt = total.elapsed();
        // The window keeps drawing the finished layer for a while.
        QTest::qWait(2000);
        ticker.stop();
        const double after = residentMiB();
        QVERIFY2(built, qPrintable(QStringLiteral("%1 of %2 map visuals made").arg(builtVisuals())
                                   .arg(count + 1)));

        qInfo().noquote() << QStringLiteral("%1 mission items into the fly view: read from the vehicle after %2 ms, every map visual "
                                            "made after %3 ms; longest stall of a 2 ms timer while the plan is shown %4 ms (goal <= %5 ms), "
                                            "during the connect and the read %9 ms; memory %6 MiB -> %7 MiB (+%8 MiB)")
                             .arg(count).arg(readAt).arg(builtAt).arg(longestStall).arg(stallGoalMsecs)
                             .arg(before, 0, 'f', 0).arg(after, 0, 'f', 0).arg(after - before, 0, 'f', 0).arg(stallUntilRead);
        if (longestStall > stallGoalMsecs) {
            qInfo().noquote() << QStringLiteral("FAIL: longest stall %1 ms").arg(longestStall);
        }
        QVERIFY2(longestStall <= stallGoalMsecs, qPrintable(QStringLiteral("longest stall %1 ms").arg(longestStall)));
    }
};

VNT_TEST_APP_MAIN(FlyViewMissionBenchmark)
#include "FlyViewMissionBenchmark.moc"
