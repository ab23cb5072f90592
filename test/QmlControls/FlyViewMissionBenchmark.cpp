// A vehicle that holds a large mission (3,000 items, and the largest the
// wire allows: 65,535) connects while the main window shows the fly view:
// the longest stall of a 2 ms timer on the window's thread from the end of
// the read until the fly view's mission layer is done with the plan, the
// time that takes and the memory the station holds at its peak. Each row
// runs VNT_FLY_MISSION_RUNS times (default 3) with a vehicle of its own;
// VNT_FLY_MISSION_ITEMS runs one row of that many items instead. Goal: the
// median run of every row stalls the window for 300 ms at most while the
// read plan is shown (the connect and the read are reported apart), and the
// largest plan adds no more than 1 GiB at its peak; prints FAIL and fails
// on a miss. VNT_FLY_MISSION_TRACE=1 prints every stall over 100 ms with
// the monotonic clock's time at its end (to match a profile's samples).

#include "../Vehicle/VehicleTestFixture.h"

#include "MissionManager.h"
#include "SimulatedMissionServer.h"
#include "SimulatedParameterServer.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

namespace {

// VmRSS (now) or VmHWM (the peak since resetPeak) of this process, in MiB.
double statusMiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// Runs the event loop (it sleeps while nothing happens, as the station's
// does) until done holds or the time is up; done is checked every 20 ms.
bool runUntil(const std::function<bool()>& done, int timeoutMsecs)
{
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer elapsed;
    elapsed.start();
    bool met = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        met = done();
        if (met || elapsed.elapsed() > timeoutMsecs) {
            loop.quit();
        }
    });
    poll.start(20);
    loop.exec();
    return met;
}

QString spread(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 / %2 / %3").arg(values.first()).arg(values.at(values.count() / 2)).arg(values.last());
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

    void largeMissionIntoFlyView_data()
    {
        QTest::addColumn<int>("count");
        if (qEnvironmentVariableIsSet("VNT_FLY_MISSION_ITEMS")) {
            const int count = qEnvironmentVariableIntValue("VNT_FLY_MISSION_ITEMS");
            QTest::newRow(qPrintable(QString::number(count))) << count;
            return;
        }
        QTest::newRow("3000") << 3000;
        QTest::newRow("65535") << 65535;
    }

    void largeMissionIntoFlyView()
    {
        QFETCH(int, count);
        constexpr qint64 stallGoalMsecs = 300;
        constexpr double peakGoalMiB    = 1024;
        const int runs = qEnvironmentVariableIsSet("VNT_FLY_MISSION_RUNS") ? qMax(1, qEnvironmentVariableIntValue("VNT_FLY_MISSION_RUNS")) : 3;
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        // The layer is made again whenever the map is: looked up again when
        // it has gone. Not on every poll: a walk over a window of thousands
        // of map items takes long enough to show as a stall of its own.
        QPointer<QObject> layer;
        auto findLayer = [window, &layer]() -> QObject* {
            if (!layer) {
                layer = VntQmlTest::findItem(window->contentItem(), QStringLiteral("flyMissionLayer"));
            }
            return layer;
        };
        auto builtVisuals = [&]() { return findLayer() ? layer->property("builtVisualCount").toInt() : -1; };
        QVERIFY2(builtVisuals() >= 0, "no mission layer in the fly view");
        // The items the plan holds and whether the layer made every visual it shows.
        auto planCount = [&]() {
            auto* controller = findLayer() ? layer->property("missionController").value<QObject*>() : nullptr;
            auto* list = controller ? controller->property("visualItems").value<QObject*>() : nullptr;
            return list ? list->property("count").toInt() : -1;
        };
        auto layerDone = [&]() {
            return planCount() == count + 1 && builtVisuals() > 0 && layer->property("visualsComplete").toBool();
        };
        // The plan is a square grid of items 2e-5 degrees (about 2 m) apart,
        // flown row by row; the map looks at all of it (about 600 pixels
        // wide), as an operator checking it would.
        const int side = int(std::ceil(std::sqrt(double(count))));
        constexpr double spacing = 2e-5;
        const QGeoCoordinate planCenter(47.39 + side * spacing / 2, 8.54 + side * spacing / 2);
        const double zoom = std::log2(600.0 * 360 / (256 * side * spacing));
        auto lookAtPlan = [&]() {
            if (auto* map = findLayer() ? layer->property("map").value<QObject*>() : nullptr) {
                map->setProperty("center", QVariant::fromValue(planCenter));
                map->setProperty("zoomLevel", zoom);
            }
        };

        QList<SimulatedMissionServer::Item> items;
        items.reserve(count);
        for (int i = 0; i < count; i++) {
            SimulatedMissionServer::Item item;
            item.seq = uint16_t(i);
            item.command = 16;
            item.frame = 3;
            item.x = int32_t(std::lround((47.39 + (i % side) * spacing) * 1e7));
            item.y = int32_t(std::lround((8.54 + (i / side) * spacing) * 1e7));
            item.z = 20;
            item.autocontinue = 1;
            items.append(item);
        }

        QList<qint64> shownStalls;
        QList<qint64> readStalls;
        QList<qint64> builtTimes;
        QList<qint64> leaveStalls;
        double peakGrowth = 0;
        double rowStart = 0;    // resident memory before the row's first run
        for (int run = 0; run < runs; run++) {
            QElapsedTimer sinceTick;
            qint64 longestStall = 0;
            QTimer ticker;
            ticker.setTimerType(Qt::PreciseTimer);
            connect(&ticker, &QTimer::timeout, this, [&]() { const qint64 gap = sinceTick.restart(); longestStall = qMax(longestStall, gap);
            if (gap > 100 && qEnvironmentVariableIsSet("VNT_FLY_MISSION_TRACE")) { fprintf(stderr, "STALL %lld ms ending at %lld\n", (long long)gap, (long long)sinceTick.msecsSinceReference()); } });

            const double before = run == 0 ? statusMiB("VmRSS") : rowStart;
            rowStart = before;
            resetPeak();
            QElapsedTimer total;
            total.start();
            sinceTick.start();
            ticker.start(2);

            qint64 readAt = -1;
            qint64 stallUntilRead = -1;
            qint64 builtAt = -1;
            int visualsShown = -1;
            qint64 shownStall = -1;
            bool built = false;
            {
                ConnectedVehicle connected;
                const bool connectedOk = connected.connect(uint8_t(run + 1), [&](SimulatedVehicle* sim) {
                    sim->answerConnectRequests(0x2000 | 0x4);
                    auto* server = new SimulatedMissionServer(sim);
                    server->setItems(0, items);
                    auto* parameters = new SimulatedParameterServer(sim);
                    parameters->setInt(QStringLiteral("SYSID_THISMAV"), MAV_PARAM_TYPE_INT32, run + 1);
                });
                QVERIFY(connectedOk);
                lookAtPlan();
                built = runUntil([&]() {
                    if (readAt < 0 && connected.vehicle->initialPlanRequestComplete()) {
                        lookAtPlan();
                        readAt = total.elapsed();
                        // From here on the stalls are the plan's display alone.
                        stallUntilRead = longestStall;
                        longestStall = 0;
                    }
                    // The simulated vehicle's record of what it heard is the test's memory.
                    connected.sim->clearReceived();
                    return readAt >= 0 && layerDone();
                }, 1800000);
                builtAt = total.elapsed();
                visualsShown = builtVisuals();
                // The window keeps drawing the finished layer for a while.
                runUntil([]() { return false; }, 2000);
                shownStall = longestStall;
                longestStall = 0;
            }
            // The vehicle is gone: its plan leaves the map before the next
            // run. How long the window stalls meanwhile is reported (no goal).
            const bool left = runUntil([&]() { return builtVisuals() <= 1 && planCount() <= 1; }, 600000);
            runUntil([]() { return false; }, 500);
            ticker.stop();
            const double peak = statusMiB("VmHWM");
            QVERIFY(left);
            QVERIFY2(built, qPrintable(QStringLiteral("%1 map visuals made for a plan of %2 items").arg(builtVisuals()).arg(planCount())));
            qInfo().noquote() << QStringLiteral("%1 mission items into the fly view, run %2: read from the vehicle after %3 ms, "
                                                "the layer done after %4 ms (%10 map visuals); longest stall of a 2 ms timer while the plan is shown "
                                                "%5 ms, during the connect and the read %6 ms, as the vehicle leaves %11 ms; memory %7 MiB, peak %8 MiB (+%9 MiB)")
                                 .arg(count).arg(run + 1).arg(readAt).arg(builtAt).arg(shownStall).arg(stallUntilRead)
                                 .arg(before, 0, 'f', 0).arg(peak, 0, 'f', 0).arg(peak - before, 0, 'f', 0).arg(visualsShown)
                                 .arg(longestStall);
            shownStalls.append(shownStall);
            leaveStalls.append(longestStall);
            readStalls.append(stallUntilRead);
            builtTimes.append(builtAt - readAt);
            peakGrowth = qMax(peakGrowth, peak - before);
        }
        std::sort(shownStalls.begin(), shownStalls.end());
        const qint64 medianStall = shownStalls.at(shownStalls.count() / 2);
        const bool stallMet = medianStall <= stallGoalMsecs;
        const bool peakMet  = count < 65535 || peakGrowth <= peakGoalMiB;
        qInfo().noquote() << QStringLiteral("%1 %2 mission items into the fly view, %3 runs: longest stall while the plan is shown "
                                            "min / median / max %4 ms (goal: median <= %5 ms); during the connect and the read %6 ms; "
                                            "read to layer done %7 ms; as the vehicle leaves %10 ms; peak memory growth %8 MiB%9")
                             .arg(stallMet && peakMet ? QStringLiteral("PASS") : QStringLiteral("FAIL")).arg(count).arg(runs)
                             .arg(spread(shownStalls)).arg(stallGoalMsecs).arg(spread(readStalls)).arg(spread(builtTimes))
                             .arg(peakGrowth, 0, 'f', 0)
                             .arg(count < 65535 ? QString() : QStringLiteral(" (goal <= %1 MiB)").arg(peakGoalMiB))
                             .arg(spread(leaveStalls));
        QVERIFY2(stallMet, qPrintable(QStringLiteral("FAIL: median longest stall %1 ms").arg(medianStall)));
        QVERIFY2(peakMet, qPrintable(QStringLiteral("FAIL: peak memory growth %1 MiB").arg(peakGrowth, 0, 'f', 0)));
    }
};

VNT_TEST_APP_MAIN(FlyViewMissionBenchmark)
#include "FlyViewMissionBenchmark.moc"
