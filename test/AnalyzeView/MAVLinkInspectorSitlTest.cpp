// The MAVLink inspector on ArduPilot's copter simulator: the messages it
// streams are listed with rates that match what the test counts on the same
// link, HEARTBEAT decodes, and a plotted ATTITUDE field fills its series.
// Skipped, saying so, where the simulator is not installed.

#include "LinkManager.h"
#include "MAVLinkChartController.h"
#include "MAVLinkInspectorController.h"
#include "VntTestWaits.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SitlStation.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntMAVLinkInspectorModel.h"
#include "VntTestApp.h"
#include "VntToolbox.h"
#include "../common/VntPeerSkip.h"

#include <QtCharts/QLineSeries>
#include <QElapsedTimer>
#include <QtTest>

class MAVLinkInspectorSitlTest : public QObject
{
    Q_OBJECT

private:
    SitlPeer _sitl;

private slots:
    void initTestCase()
    {
        if (!SitlPeer::available()) {
            VNT_SKIP_WITHOUT_PEER(qPrintable(QStringLiteral("ArduPilot simulator not found at %1 (set VNT_SITL_DIR): test skipped").arg(SitlPeer::binary())));
        }
        QVERIFY2(_sitl.start(), qPrintable(_sitl.error()));
    }

    void cleanupTestCase()
    {
        if (vntApp()) {
            vntApp()->toolbox()->linkManager()->disconnectAll();
            if (!QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, kVntWaitMs)) {
                qWarning() << "the simulator's vehicle outlived its link";
            }
        }
        _sitl.stop();
    }

    void ratesDecodingAndPlot()
    {
        MAVLinkInspectorController controller;
        QPointer<Vehicle> vehicle;
        const QString connected = VntSitlStation::connect(_sitl.port(), QStringLiteral("sitl-inspector"), vehicle);
        QVERIFY2(connected.isEmpty(), qPrintable(connected));
        // The station's stream requests take a few seconds to settle.
        QTest::qWait(8000);

        // Count what arrives from system 1 over the same seconds as the
        // inspector's rate steps, and average those steps.
        QHash<QPair<uint32_t, uint8_t>, int> counted;
        QMetaObject::Connection counting = connect(vntApp()->toolbox()->mavlinkProtocol(), &MAVLinkProtocol::messageReceived, this,
            [&](LinkInterface*, const mavlink_message_t& m) { if (m.sysid == 1) counted[{ m.msgid, m.compid }]++; });
        VntMAVLinkSystem* system = controller.findSystem(1);
        QVERIFY(system);
        QHash<QPair<uint32_t, uint8_t>, double> rateSum;
        const int seconds = 10;
        // A loaded machine returns from each wait late: the count is divided
        // by the time it really took, not by the number of waits.
        QElapsedTimer countingTime;
        countingTime.start();
        for (int i = 0; i < seconds; ++i) {
            QTest::qWait(MAVLinkInspectorController::refreshFrequencyMsecs);
            for (QObject* o : system->messages()->objectList()) {
                auto* m = static_cast<VntMAVLinkMessage*>(o);
                rateSum[{ m->id(), uint8_t(m->cid()) }] += m->messageHz();
            }
        }
        disconnect(counting);
        const double countedSeconds = countingTime.elapsed() / 1000.0;
        int compared = 0;
        QStringList report;
        for (auto it = counted.constBegin(); it != counted.constEnd(); ++it) {
            const double expected = double(it.value()) / countedSeconds;
            if (expected < 4) {
                continue;  // a second's quantisation would dominate
            }
            const double measured = rateSum.value(it.key()) / seconds;
            report << QStringLiteral("%1/%2: counted %3 Hz, shown %4 Hz").arg(it.key().first).arg(it.key().second).arg(expected).arg(measured);
            QVERIFY2(qAbs(measured - expected) <= 0.1 * expected, qPrintable(report.last()));
            ++compared;
        }
        QVERIFY2(compared >= 3, qPrintable(report.join('\n')));
        qInfo().noquote() << report.join('\n');

        // HEARTBEAT: a quadrotor (2) of ArduPilot (3).
        int heartbeat = -1;
        for (int i = 0; i < system->messages()->count(); ++i) {
            auto* m = system->messages()->value<VntMAVLinkMessage*>(i);
            if (m->name() == "HEARTBEAT" && m->cid() == 1) {
                heartbeat = i;
            }
        }
        QVERIFY(heartbeat >= 0);
        system->setSelected(heartbeat);
        auto* hb = system->messages()->value<VntMAVLinkMessage*>(heartbeat);
        QHash<QString, QString> values;
        for (QObject* f : hb->fields()->objectList()) {
            values.insert(static_cast<VntMAVLinkMessageField*>(f)->name(), static_cast<VntMAVLinkMessageField*>(f)->value());
        }
        QCOMPARE(values.value("type"), QStringLiteral("2"));
        QCOMPARE(values.value("autopilot"), QStringLiteral("3"));

        // A plotted ATTITUDE field fills its series.
        VntMAVLinkMessageField* pitch = nullptr;
        for (int i = 0; i < system->messages()->count() && !pitch; ++i) {
            auto* m = system->messages()->value<VntMAVLinkMessage*>(i);
            if (m->name() == "ATTITUDE") {
                system->setSelected(i);
                for (QObject* f : m->fields()->objectList()) {
                    if (static_cast<VntMAVLinkMessageField*>(f)->name() == "pitch") {
                        pitch = static_cast<VntMAVLinkMessageField*>(f);
                    }
                }
            }
        }
        QVERIFY(pitch);
        MAVLinkChartController* chart = controller.createChart();
        QtCharts::QLineSeries series;
        chart->addSeries(pitch, &series);
        QTRY_VERIFY(series.count() >= 10);
        chart->delSeries(pitch);
    }
};

VNT_TEST_APP_MAIN(MAVLinkInspectorSitlTest)
#include "MAVLinkInspectorSitlTest.moc"
