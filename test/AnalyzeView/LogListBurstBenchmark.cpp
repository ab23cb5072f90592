// The log download page's list of 65535 entries sent by a vehicle on a TCP
// link at once, as fast as the connection carries them (LogListBurst.h): the
// longest stretch the window's thread went without a turn of its event loop
// (its own CPU time and wall time) and the time to the end of the list,
// minimum, median and maximum over several runs. Fails when the median of
// the longest turn or of the longest time between frames (thread CPU)
// reaches kVntLiveMs, a frame the user notices; the window test
// (LogPagesTest) holds the window only to a stall of seconds, on any machine.

#include "LogListBurst.h"

#include "LogDownloadController.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "VntApplication.h"
#include "VntStallMeter.h"
#include "VntTestApp.h"
#include "VntToolbox.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>


class LogListBurstBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        QVERIFY(VntTestApp::mainWindow());
    }

    void cleanupTestCase()
    {
        VntTestApp::releaseConsole();
    }

    void listBurstOverTcp()
    {
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(window);
        const int runs = qEnvironmentVariableIsSet("VNT_BENCH_RUNS") ? qEnvironmentVariableIntValue("VNT_BENCH_RUNS") : 5;
        std::vector<double> turnCpu, frameCpu;
        std::vector<qint64> turnWall, listTime;
        for (int run = 0; run < runs; run++) {
            QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, kVntWaitMs));
            QQmlComponent component(qmlEngine(window), QUrl(QStringLiteral("qrc:/qml/LogDownloadPage.qml")));
            std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem*>(component.create()));
            QVERIFY2(page, qPrintable(component.errorString()));
            page->setParentItem(window->contentItem());
            page->setSize(QSizeF(1000, 700));
            page->setZ(1e6);
            auto* controller = page->findChild<LogDownloadController*>();
            QVERIFY(controller);

            LogListBurst::Peer peer(uint8_t(80 + run));
            const QString failure = peer.connect(controller);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            const LogListBurst::Result result = peer.refresh(window, page.get(), controller, 0);
            qInfo().noquote() << QStringLiteral("run %1: list in %2 ms; %3").arg(run + 1).arg(result.listMsecs).arg(result.description);
            QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
            turnCpu.push_back(result.longestTurnCpuMsecs);
            frameCpu.push_back(result.longestFrameCpuMsecs);
            turnWall.push_back(result.longestTurnWallMsecs);
            listTime.push_back(result.listMsecs);
        }
        qInfo().noquote() << QStringLiteral("%1 entries over TCP, %2 runs").arg(LogListBurst::kLogs).arg(runs);
        qInfo().noquote() << QStringLiteral("  longest turn of the event loop, thread CPU: %1").arg(WindowStallProbe::spread(turnCpu));
        qInfo().noquote() << QStringLiteral("  longest turn of the event loop, wall:       %1").arg(WindowStallProbe::spread(turnWall));
        qInfo().noquote() << QStringLiteral("  longest between frames, thread CPU:         %1").arg(WindowStallProbe::spread(frameCpu));
        qInfo().noquote() << QStringLiteral("  Refresh to the end of the list:             %1").arg(WindowStallProbe::spread(listTime));
        const auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        const bool met = median(turnCpu) < kVntLiveMs && median(frameCpu) < kVntLiveMs;
        qInfo().noquote() << QStringLiteral("%1: median longest turn %2 ms, between frames %3 ms of the thread's CPU (goal < %4 ms)")
                                 .arg(met ? "PASS" : "FAIL").arg(median(turnCpu), 0, 'f', 0).arg(median(frameCpu), 0, 'f', 0).arg(kVntLiveMs);
        QVERIFY2(met, "FAIL: the window stalled longer than its goal");
    }
};

VNT_TEST_APP_MAIN(LogListBurstBenchmark)

#include "LogListBurstBenchmark.moc"
