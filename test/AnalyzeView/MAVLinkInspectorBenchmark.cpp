// The inspector's cost on the GUI thread: ten simulated vehicles at 50
// messages a second each, as thread CPU time per wall second with the
// analyze view on the inspector page (six fields plotted on its two charts)
// minus the analyze view on another page; and
// the time of one chart refresh with six full 3000-point series.
// Goals: the inspector's share <= 15 % of a core; a refresh <= 5 ms. A missed
// goal prints FAIL and fails the program.

#include "../Vehicle/VehicleTestFixture.h"

#include "MAVLinkChartController.h"
#include "MAVLinkInspectorController.h"
#include "MavlinkCodec.h"
#include "QmlObjectListModel.h"
#include "VntMAVLinkInspectorModel.h"
#include "VntMavlink.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QQuickWindow>

#include <QElapsedTimer>
#include <QtCharts/QLineSeries>
#include <QtTest>
#include <cstring>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr double kGoalInspectorPercent = 15;
constexpr double kGoalRefreshMs        = 5;

// Counts only the time the calling thread spends on a processor, not the time it sleeps, so it
// must be called on the thread being measured. Only the difference of two readings means anything.
double threadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Fills the message struct by hand, with no checksum or start byte: fit for handing straight to
// the model, not for sending over a link.
mavlink_message_t attitude(uint8_t sysid, uint8_t seq, float value)
{
    mavlink_message_t m;
    std::memset(&m, 0, sizeof(m));
    m.msgid = 30;
    m.sysid = sysid;
    m.compid = 1;
    m.seq = seq;
    // Seven fields of 4 bytes each, the whole ATTITUDE payload.
    m.len = 28;
    // The first field on the wire is the integer time_boot_ms; a float 0 has the same all-zero
    // bytes, so one float array can serve for the whole payload.
    float fields[7] = { 0, value, value, value, value, value, value };
    std::memcpy(_MAV_PAYLOAD_NON_CONST(&m), fields, sizeof(fields) - 0);
    return m;
}

// The GUI thread's CPU seconds over `seconds` of wall time, events running.
double cpuOver(int seconds)
{
    const double start = threadCpuSeconds();
    // Waiting with the event loop running lets timers, incoming messages and drawing do their work
    // inside the measured span; a plain sleep would measure next to nothing.
    QTest::qWait(seconds * 1000);
    return threadCpuSeconds() - start;
}

} // namespace

// The first function measures the live page as a difference between two loads, the second times a
// chart refresh alone on objects it makes itself. Both print their figures before checking the
// goal, so a miss still leaves the numbers in the output.
class MAVLinkInspectorBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void guiThreadLoad()
    {
        VntTestApp::startUserInterface();
        auto* window = qobject_cast<QQuickWindow*>(VntTestApp::mainWindow());
        QVERIFY(window);
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);

        // Ten vehicles, each a heartbeat and 49 ATTITUDE a second.
        std::vector<std::unique_ptr<SimulatedVehicle>> sims;
        // System ids 60 to 69, the same ones waited for below.
        for (int i = 0; i < 10; ++i) {
            sims.push_back(StationFixture::simulatedVehicle(link, uint8_t(60 + i)));
            QVERIFY(sims.back());
            sims.back()->startHeartbeats(1000);
        }
        // Declared after the vehicles, so on an early return the timer is gone before the vehicles
        // it sends from.
        QTimer feed;
        int tick = 0;
        connect(&feed, &QTimer::timeout, this, [&]() {
            ++tick;
            for (auto& sim : sims) {
                mavlink_attitude_t a{};
                // Each tick stands for 20 ms of vehicle time, the interval the timer is started
                // with.
                a.time_boot_ms = uint32_t(tick * 20);
                a.roll = float(std::sin(tick / 20.0));
                a.pitch = float(std::cos(tick / 30.0));
                // A sawtooth from 0 to 1.98: tick 150 gives 50 / 50 = 1. Values that change with
                // the ticks keep the plotted curves moving.
                a.yaw = float(tick % 100) / 50;
                a.rollspeed = a.roll / 2;
                a.pitchspeed = a.pitch / 2;
                a.yawspeed = 0.1f;
                sim->send(sim->frame(MAVLINK_MSG_ID_ATTITUDE, SimulatedVehicle::payloadOf(a)));
            }
        });
        // Integer division: 1000 / 49 is 20 ms.
        feed.start(1000 / 49);
        for (int i = 0; i < 10; ++i) {
            QVERIFY(station.waitForVehicle(60 + i));
        }
        QTest::qWait(3000);  // the vehicles' connect sequences settle

        // The analyze view as the operator sees it: first on another page
        // (closed), then on the inspector (open).
        QVERIFY(QMetaObject::invokeMethod(window, "showAnalyzeView"));
        QObject* pages = nullptr;
        // The assignment sits inside the polled expression, so the search is repeated until the
        // list exists and the pointer is then set.
        QTRY_VERIFY((pages = VntQmlTest::findItem(window->contentItem(), QStringLiteral("analyzePageList"))) != nullptr);
        int inspectorIndex = -1;
        const QVariantList list = pages->property("pages").toList();
        for (int i = 0; i < list.count(); ++i) {
            if (list.at(i).value<QObject*>()->property("url").toUrl().toString().endsWith(QLatin1String("MAVLinkInspectorPage.qml"))) {
                inspectorIndex = i;
            }
        }
        // Rules out -1, not found, and also 0, because page 0 serves as the other page in the
        // comparison.
        QVERIFY(inspectorIndex > 0);
        pages->setProperty("currentIndex", 0);
        QTest::qWait(2000);
        const int seconds = 10;
        // The baseline holds the cost of the simulated vehicles too, since their timer runs on
        // this same thread; subtracting it later removes that cost from the inspector's share.
        const double closed = cpuOver(seconds);

        pages->setProperty("currentIndex", inspectorIndex);
        QObject* page = nullptr;
        // Waiting for the controller as well as the page makes sure that the item found is the
        // inspector and not the page shown before.
        QTRY_VERIFY((page = pages->property("pageItem").value<QObject*>()) != nullptr
                    && page->findChild<MAVLinkInspectorController*>(QStringLiteral("inspectorController")));
        auto* controller = page->findChild<MAVLinkInspectorController*>(QStringLiteral("inspectorController"));
        QVERIFY(controller);
        QTRY_VERIFY(controller->activeSystem() && controller->activeSystem()->messages()->count() > 0);
        VntMAVLinkSystem* system = controller->activeSystem();
        int attitude = -1;
        // The search runs again on every poll, because the ATTITUDE row may appear later than
        // other messages.
        QTRY_VERIFY([&]() {
            for (int i = 0; i < system->messages()->count(); ++i) {
                if (system->messages()->value<VntMAVLinkMessage*>(i)->name() == QLatin1String("ATTITUDE")) {
                    attitude = i;
                }
            }
            return attitude >= 0;
        }());
        system->setSelected(attitude);
        QTest::qWait(1000);
        // Taken before any field is plotted, so the output tells the cost of the message list
        // apart from that of the charts.
        const double listing = cpuOver(seconds);
        // Three fields for each of the two charts.
        const char* const boxes[] = { "plot1_roll", "plot1_pitch", "plot1_yaw", "plot2_rollspeed", "plot2_pitchspeed", "plot2_yawspeed" };
        for (const char* name : boxes) {
            QObject* box = nullptr;
            QTRY_VERIFY((box = VntQmlTest::findItem(page, QString::fromLatin1(name))) != nullptr);
            QVERIFY(QMetaObject::invokeMethod(box, "clicked"));
        }
        QCOMPARE(controller->charts()->count(), 2);
        QTest::qWait(2000);
        const double open = cpuOver(seconds);
        // CPU seconds over wall seconds: 2.0 s open and 0.8 s closed over 10 s give 12 %, within
        // the goal of 15 %.
        const double inspectorShare = 100 * (open - closed) / seconds;
        qInfo("GUI thread: %.1f %% of a core with the inspector page open, %.1f %% closed: the inspector's share %.1f %% "
              "(goal <= %.0f %%); open with nothing plotted: %.1f %% more than closed",
              100 * open / seconds, 100 * closed / seconds, inspectorShare, kGoalInspectorPercent, 100 * (listing - closed) / seconds);
        const bool met = inspectorShare <= kGoalInspectorPercent;
        qInfo("%s: the inspector's share of the GUI thread %.1f %% against %.0f %%", met ? "ok" : "FAIL", inspectorShare,
              kGoalInspectorPercent);
        feed.stop();
        pages->setProperty("currentIndex", 0);
        for (auto& sim : sims) {
            sim->stopHeartbeats();
        }
        // Checked last because a failing QVERIFY2 returns at once, which would skip stopping the
        // feed and the heartbeats.
        QVERIFY2(met, "FAIL: the inspector takes more of the GUI thread than its goal");
    }

    // Times the refresh without a window, so drawing the curves is no part of the figure.
    void refreshWithFullSeries()
    {
        MAVLinkInspectorController controller;
        MAVLinkChartController* chart = controller.createChart();
        QList<VntMAVLinkMessage*> messages;
        for (int i = 0; i < 6; ++i) {
            messages.append(new VntMAVLinkMessage(&controller, attitude(1, 0, 0)));
            auto* field = messages.last()->fields()->value<VntMAVLinkMessageField*>(1);
            chart->addSeries(field, new QtCharts::QLineSeries(&controller));
            // Fills the field up to its point limit, so that the refresh is timed at its largest
            // load; the values run from 0 to 76 and start over.
            for (int p = 0; p < VntMAVLinkMessageField::maxPoints; ++p) {
                field->updateValue(QString(), p % 77);
            }
        }
        QElapsedTimer timer;
        const int rounds = 50;
        timer.start();
        for (int r = 0; r < rounds; ++r) {
            // Chart and caller share a thread, so the call runs to its end here, inside the timed
            // loop, instead of being queued.
            QMetaObject::invokeMethod(chart, "_refreshSeries");
        }
        // Mean per round: 100,000,000 ns over 50 rounds is 2 ms.
        const double refreshMs = timer.nsecsElapsed() / 1e6 / rounds;
        const bool met = refreshMs <= kGoalRefreshMs;
        qInfo("one refresh of six 3000-point series: %.2f ms (goal <= %.0f ms) %s", refreshMs, kGoalRefreshMs, met ? "ok" : "FAIL");
        // Before the check, which returns on failure, and while the controller the messages were
        // made with still exists.
        qDeleteAll(messages);
        QVERIFY2(met, "FAIL: a chart refresh takes longer than its goal");
    }
};

VNT_TEST_APP_MAIN(MAVLinkInspectorBenchmark)
#include "MAVLinkInspectorBenchmark.moc"
