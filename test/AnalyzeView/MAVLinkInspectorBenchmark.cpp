// The inspector's cost on the GUI thread: ten systems at 50 messages a second
// each with six fields plotted on two charts, as thread CPU time per wall
// second with the inspector running minus without it; and the time of one
// chart refresh with six full 3000-point series. Prints its figures.

#include "MAVLinkChartController.h"
#include "MAVLinkInspectorController.h"
#include "MavlinkCodec.h"
#include "QmlObjectListModel.h"
#include "VntMAVLinkInspectorModel.h"

#include <QElapsedTimer>
#include <QtCharts/QLineSeries>
#include <QtTest>
#include <cstring>
#include <ctime>

namespace {

double threadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

mavlink_message_t attitude(uint8_t sysid, uint8_t seq, float value)
{
    mavlink_message_t m;
    std::memset(&m, 0, sizeof(m));
    m.msgid = 30;
    m.sysid = sysid;
    m.compid = 1;
    m.seq = seq;
    m.len = 28;
    float fields[7] = { 0, value, value, value, value, value, value };
    std::memcpy(_MAV_PAYLOAD_NON_CONST(&m), fields, sizeof(fields) - 0);
    return m;
}

// Feeds 10 systems x 50 Hz for `seconds` through the controller (or, when
// null, only builds the packets) and returns the GUI thread's CPU seconds.
double run(MAVLinkInspectorController* controller, int seconds)
{
    QTimer feed;
    int tick = 0;
    QObject::connect(&feed, &QTimer::timeout, [&]() {
        ++tick;
        for (uint8_t sys = 1; sys <= 10; ++sys) {
            const mavlink_message_t m = attitude(sys, uint8_t(tick), float(tick % 100));
            if (controller) {
                QMetaObject::invokeMethod(controller, "_receiveMessage", Q_ARG(LinkInterface*, nullptr), Q_ARG(mavlink_message_t, m));
            }
        }
    });
    const double start = threadCpuSeconds();
    feed.start(20);
    QTest::qWait(seconds * 1000);
    feed.stop();
    return threadCpuSeconds() - start;
}

} // namespace

class MAVLinkInspectorBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void guiThreadLoad()
    {
        const int seconds = 10;
        const double idle = run(nullptr, seconds);

        MAVLinkInspectorController controller;
        run(&controller, 1);  // systems and messages exist
        MAVLinkChartController* charts[2] = { controller.createChart(), controller.createChart() };
        QList<QtCharts::QLineSeries*> series;
        for (int i = 0; i < 6; ++i) {
            VntMAVLinkSystem* system = controller.findSystem(uint8_t(1 + i));
            auto* message = system->messages()->value<VntMAVLinkMessage*>(0);
            system->setSelected(0);
            series.append(new QtCharts::QLineSeries(&controller));
            charts[i % 2]->addSeries(message->fields()->value<VntMAVLinkMessageField*>(1 + i % 6), series.last());
        }
        const double busy = run(&controller, seconds);
        qInfo("GUI thread: %.1f %% of a core with the inspector, %.1f %% without: %.1f %% (goal <= 15 %%)",
              100 * busy / seconds, 100 * idle / seconds, 100 * (busy - idle) / seconds);
    }

    void refreshWithFullSeries()
    {
        MAVLinkInspectorController controller;
        MAVLinkChartController* chart = controller.createChart();
        QList<VntMAVLinkMessage*> messages;
        for (int i = 0; i < 6; ++i) {
            messages.append(new VntMAVLinkMessage(&controller, attitude(1, 0, 0)));
            auto* field = messages.last()->fields()->value<VntMAVLinkMessageField*>(1);
            chart->addSeries(field, new QtCharts::QLineSeries(&controller));
            for (int p = 0; p < VntMAVLinkMessageField::maxPoints; ++p) {
                field->updateValue(QString(), p % 77);
            }
        }
        QElapsedTimer timer;
        const int rounds = 50;
        timer.start();
        for (int r = 0; r < rounds; ++r) {
            QMetaObject::invokeMethod(chart, "_refreshSeries");
        }
        qInfo("one refresh of six 3000-point series: %.2f ms (goal <= 5 ms)", timer.nsecsElapsed() / 1e6 / rounds);
        qDeleteAll(messages);
    }
};

QTEST_MAIN(MAVLinkInspectorBenchmark)
#include "MAVLinkInspectorBenchmark.moc"
