// The MAVLink console page under a flood from the vehicle's shell (1 MiB of
// numbered lines in some 15,000 messages, 20 to a datagram, each burst sent
// once the last one arrived), as AnalyzeToolPagesTest floods it: the longest
// turn of the window thread's event loop (its own CPU time, and wall time)
// during the flood, and how long after the last message the page draws the
// last line; minimum, median and maximum over several runs. Fails when the
// median of either reaches kVntLiveMs, a frame the user notices; the window
// test holds the page only to a stall of seconds, on any machine.

#include "../Vehicle/VehicleTestFixture.h"

#include "MavlinkConsoleController.h"
#include "SimulatedShell.h"
#include "VntQmlTestHelpers.h"
#include "VntStallMeter.h"
#include "VntTestApp.h"
#include "WindowStallProbe.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

class MavlinkConsoleBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        QVERIFY(VntTestApp::mainWindow());
    }

    void cleanupTestCase()
    {
        VntTestApp::releaseConsole();
    }

    void flood()
    {
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(window);
        const int runs = qEnvironmentVariableIsSet("VNT_BENCH_RUNS") ? qEnvironmentVariableIntValue("VNT_BENCH_RUNS") : 5;
        constexpr int kLines = 116508;   // 9 bytes each: 1 MiB
        constexpr int kBurstLines = 6000;
        const auto line = [](int n) { return QByteArray::number(n).rightJustified(8, '0'); };
        std::vector<double> turnCpu, turnWall, shownAfter;
        for (int run = 0; run < runs; run++) {
            QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, kVntWaitMs));
            ConnectedVehicle connected;
            QVERIFY(connected.connect(uint8_t(50 + run)));
            auto* shell = new SimulatedShell(connected.sim.get());
            shell->setOutput("flood", {});
            QQmlComponent component(qmlEngine(window), QUrl(QStringLiteral("qrc:/qml/MavlinkConsolePage.qml")));
            std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem*>(component.create()));
            QVERIFY2(page, qPrintable(component.errorString()));
            page->setParentItem(window->contentItem());
            page->setSize(QSizeF(1200, 800));
            page->setZ(1e6);
            auto* console = page->findChild<MavlinkConsoleController*>(QStringLiteral("consoleController"));
            auto* text = qobject_cast<QQuickItem*>(VntQmlTest::findItem(page.get(), QStringLiteral("consoleText")));
            QVERIFY(console && text);
            console->sendCommand(QStringLiteral("flood"));
            QVERIFY(QTest::qWaitFor([&]() { return text->property("text").toString().contains(QStringLiteral("flood")); }, kVntWaitMs));

            int messages = 0;
            QObject::connect(connected.vehicle.data(), &Vehicle::mavlinkSerialControl, page.get(),
                             [&](uint8_t device, uint8_t, uint16_t, uint32_t, QByteArray) {
                                 messages += device == SimulatedShell::shellDevice ? 1 : 0;
                             });
            WindowStallProbe probe(window, 1);
            probe.start();
            int sent = 0;
            for (int first = 0; first < kLines; first += kBurstLines) {
                QByteArray burst;
                for (int n = first; n < qMin(kLines, first + kBurstLines); ++n) {
                    burst += line(n) + '\n';
                }
                shell->sendOutput(burst, 20);
                sent += (burst.size() + 69) / 70;
                QVERIFY(QTest::qWaitFor([&]() { return messages >= sent; }, 300000));
            }
            QElapsedTimer sinceLast;
            sinceLast.start();
            const QString last = QString::fromLatin1(line(kLines - 1));
            QVERIFY(QTest::qWaitFor([&]() { return text->property("text").toString().contains(last); }, 300000));
            shownAfter.push_back(sinceLast.elapsed());
            probe.stop();
            turnCpu.push_back(probe.longestTurnCpuMsecs());
            turnWall.push_back(probe.longestTurnWallMsecs());
            qInfo().noquote() << QStringLiteral("run %1: %2 messages; %3; the last line drawn %4 ms after it arrived")
                                     .arg(run + 1).arg(messages).arg(probe.describe()).arg(shownAfter.back(), 0, 'f', 0);
        }
        const auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        const bool stallMet = median(turnCpu) < kVntLiveMs;
        const bool shownMet = median(shownAfter) < kVntLiveMs;
        std::printf("%s: %d runs, longest turn of the event loop %s of the thread's CPU, %s wall (goal: CPU < %lld ms)\n"
                    "%s: the last line drawn %s after it arrived (goal < %lld ms)\n",
                    stallMet ? "PASS" : "FAIL", runs, qPrintable(WindowStallProbe::spread(turnCpu)), qPrintable(WindowStallProbe::spread(turnWall)),
                    static_cast<long long>(kVntLiveMs), shownMet ? "PASS" : "FAIL", qPrintable(WindowStallProbe::spread(shownAfter)),
                    static_cast<long long>(kVntLiveMs));
        std::fflush(stdout);
        QVERIFY2(stallMet && shownMet, "FAIL: the console answered slower than its goals");
    }
};

VNT_TEST_APP_MAIN(MavlinkConsoleBenchmark)

#include "MavlinkConsoleBenchmark.moc"
