// The MAVLink inspector following the station's vehicle registry: systems
// named, cleared and dropped with their vehicles, the active system, and
// charts that let go of the fields of messages that go away.

#include "MAVLinkChartController.h"
#include "MAVLinkInspectorController.h"
#include "QmlObjectListModel.h"
#include "VehicleTestFixture.h"
#include "VntMAVLinkInspectorModel.h"
#include "VntMavlink.h"
#include "VntTestApp.h"

#include <cstring>

#include <QtCharts/QLineSeries>

namespace {

QByteArray attitudePayload(float roll)
{
    mavlink_attitude_t attitude{};
    attitude.roll = roll;
    return SimulatedVehicle::payloadOf(attitude);
}

VntMAVLinkMessageField* plottableField(VntMAVLinkSystem* system, const QString& message, const QString& field)
{
    for (QObject* m : system->messages()->objectList()) {
        auto* entry = static_cast<VntMAVLinkMessage*>(m);
        if (entry->name() == message) {
            for (QObject* f : entry->fields()->objectList()) {
                if (static_cast<VntMAVLinkMessageField*>(f)->name() == field) {
                    return static_cast<VntMAVLinkMessageField*>(f);
                }
            }
        }
    }
    return nullptr;
}

} // namespace

class MAVLinkInspectorStationTest : public QObject
{
    Q_OBJECT

private slots:
    // Packets seen before the vehicle exists make the system; the vehicle's
    // arrival clears its messages, and a chart plotting one of them lets go.
    void vehicleAddedAfterItsPackets()
    {
        MAVLinkInspectorController controller;
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        auto sim = StationFixture::simulatedVehicle(link, 43);
        QVERIFY(sim);
        QVERIFY(sim->send(sim->frame(MAVLINK_MSG_ID_ATTITUDE, attitudePayload(0.5f))));
        QTRY_VERIFY(controller.findSystem(43) && controller.findSystem(43)->messages()->count() == 1);
        VntMAVLinkSystem* system = controller.findSystem(43);
        QCOMPARE(controller.activeSystem(), system);
        QCOMPARE(controller.systemNames(), QStringList{ "System 43" });

        VntMAVLinkMessageField* roll = plottableField(system, "ATTITUDE", "roll");
        QVERIFY(roll);
        QCOMPARE(roll->value(), QStringLiteral("0.5"));
        MAVLinkChartController* chart = controller.createChart();
        QtCharts::QLineSeries series;
        chart->addSeries(roll, &series);
        // Listed on a second chart too, where it keeps the first one's series.
        MAVLinkChartController* second = controller.createChart();
        QtCharts::QLineSeries otherSeries;
        second->addSeries(roll, &otherSeries);
        QCOMPARE(roll->chart(), chart);
        QPointer<VntMAVLinkMessageField> watched(roll);

        QVERIFY(station.hear(sim.get()));
        QTRY_VERIFY(watched.isNull());       // the old entries are gone
        QVERIFY(chart->chartFields().isEmpty());
        QVERIFY(second->chartFields().isEmpty());
        QVERIFY(!chart->refreshing());
        QVERIFY(!second->refreshing());
        QCOMPARE(controller.findSystem(43), system);   // same entry, same name
        QCOMPARE(controller.systemNames(), QStringList{ "System 43" });
        // Its next packets make fresh entries.
        QVERIFY(sim->send(sim->frame(MAVLINK_MSG_ID_ATTITUDE, attitudePayload(0.25f))));
        QTRY_VERIFY(plottableField(system, "ATTITUDE", "roll") != nullptr);
        QTest::qWait(3 * MAVLinkChartController::refreshMsecs);
    }

    // A removed vehicle takes its system and its name; the active system is
    // never left pointing at it; a plotted field leaves its chart first.
    void vehicleRemoved()
    {
        MAVLinkInspectorController controller;
        std::unique_ptr<SimulatedVehicle> sim;
        MAVLinkChartController* chart = controller.createChart();
        QtCharts::QLineSeries series;
        VntMAVLinkSystem* activeAtRemoval = reinterpret_cast<VntMAVLinkSystem*>(&series);
        int fieldsAtRemoval = -1;
        {
            StationFixture station;
            Vehicle* vehicle = station.connectSimulatedVehicle(44, sim);
            QVERIFY(vehicle);
            QTRY_VERIFY(controller.findSystem(44));
            VntMAVLinkSystem* system = controller.findSystem(44);
            QVERIFY(sim->send(sim->frame(MAVLINK_MSG_ID_ATTITUDE, attitudePayload(1))));
            QTRY_VERIFY(plottableField(system, "ATTITUDE", "roll"));
            controller.setActiveSystem(44);
            QCOMPARE(controller.activeSystem(), system);
            chart->addSeries(plottableField(system, "ATTITUDE", "roll"), &series);
            QVERIFY(sim->send(sim->frame(MAVLINK_MSG_ID_ATTITUDE, attitudePayload(2))));
            QTRY_COMPARE(chart->chartFields().count(), 1);
            // Seen right after the controller handled the removal, before the
            // registry names the next active vehicle.
            connect(station.manager, &MultiVehicleManager::vehicleRemoved, &controller, [&]() {
                activeAtRemoval = controller.activeSystem();
                fieldsAtRemoval = chart->chartFields().count();
            });
            // The fixture's end disconnects the link: the vehicle goes.
        }
        QCOMPARE(activeAtRemoval, nullptr);
        QCOMPARE(fieldsAtRemoval, 0);
        QCOMPARE(controller.findSystem(44), nullptr);
        QCOMPARE(controller.activeSystem(), nullptr);
        QVERIFY(!controller.systemNames().contains("System 44"));
        QVERIFY(chart->chartFields().isEmpty());
        QCOMPARE(series.count(), 0);
        QTest::qWait(3 * MAVLinkChartController::refreshMsecs);  // no refresh of a deleted field

        // The same system id heard again starts a fresh entry and name.
        StationFixture station;
        QVERIFY(station.connectSimulatedVehicle(44, sim));
        QTRY_VERIFY(controller.findSystem(44));
        QCOMPARE(controller.systemNames().count("System 44"), 1);
    }
};

VNT_TEST_APP_MAIN(MAVLinkInspectorStationTest)
#include "MAVLinkInspectorStationTest.moc"
