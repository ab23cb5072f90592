#include "VehicleTestFixture.h"

#include "FactPanelController.h"
#include "VntTestApp.h"

#include "mavlink_msg_param_request_read.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

namespace {

constexpr uint8_t systemId = 7;

} // namespace

// Opens the protected operations of the base class to the test.
class TestPanelController : public FactPanelController
{
    Q_OBJECT

public:
    using FactPanelController::FactPanelController;
    using FactPanelController::_allParametersExists;
    using FactPanelController::_reportMissingParameter;
};

// The fact panel controller on the real station: which vehicle it works on,
// parameter lookups and the reports of missing parameters.
class FactPanelControllerTest : public QObject
{
    Q_OBJECT

private:
    static int _reported() { return vntApp()->pendingMissingParameterCount(); }

    // PARAM_REQUEST_READ messages the simulated vehicle received, by name.
    static QList<mavlink_param_request_read_t> _parameterRequests(SimulatedVehicle* sim)
    {
        QList<mavlink_param_request_read_t> requests;
        const QList<mavlink_message_t> messages = sim->receivedMessages();
        for (const mavlink_message_t& message : messages) {
            if (message.msgid == MAVLINK_MSG_ID_PARAM_REQUEST_READ) {
                mavlink_param_request_read_t request;
                mavlink_msg_param_request_read_decode(&message, &request);
                requests.append(request);
            }
        }
        return requests;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        qRegisterMetaType<uint64_t>("uint64_t");
        // The application's common initialisation registers the vehicle type for QML.
        qRegisterMetaType<Vehicle*>("Vehicle*");
    }

    void cleanup()
    {
        // The application's delayed report empties its list.
        QTRY_COMPARE(_reported(), 0);
    }

    // Without an active vehicle the page works on the offline-editing vehicle,
    // which has no parameters; nothing is reported and no wait starts.
    void offlineEditingVehicle()
    {
        MultiVehicleManager* manager = vntApp()->toolbox()->multiVehicleManager();
        QVERIFY(!manager->activeVehicle());

        TestPanelController controller;
        QVERIFY(controller.vehicle());
        QCOMPARE(controller.vehicle(), manager->offlineEditingVehicle());
        QCOMPARE(controller.property("vehicle").value<Vehicle*>(), manager->offlineEditingVehicle());

        QVERIFY(!controller.parameterExists(-1, QStringLiteral("RC_MAP_ROLL")));
        QVERIFY(!controller.getParameterFact(-1, QStringLiteral("RC_MAP_ROLL")));
        QCOMPARE(_reported(), 0);

        QSignalSpy available(&controller, &FactPanelController::missingParametersAvailable);
        controller.getMissingParameters({ QStringLiteral("RC_MAP_ROLL") });
        // Asking refreshes the vehicle: there is none now, and later lookups see that.
        QVERIFY(!controller.vehicle());
        QVERIFY(controller._allParametersExists({ QStringLiteral("RC_MAP_ROLL") }));
        QVERIFY(!available.wait(FactPanelController::missingParametersCheckMsecs + 200));
        QCOMPARE(_reported(), 0);
    }

    void missingParameters()
    {
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        std::unique_ptr<SimulatedVehicle> sim = StationFixture::simulatedVehicle(link, systemId);
        QVERIFY(sim && sim->sendHeartbeat());
        Vehicle* vehicle = station.waitForVehicle(systemId);
        QVERIFY(vehicle);
        QTRY_COMPARE(station.manager->activeVehicle(), vehicle);

        TestPanelController controller;
        QCOMPARE(controller.vehicle(), vehicle);
        const int defaultComponent = vehicle->defaultComponentId();

        // Not reported when the page says so.
        QVERIFY(!controller.getParameterFact(1, QStringLiteral("RC_MAP_ROLL"), false));
        QCOMPARE(_reported(), 0);

        // Reported once per component and name, warned each time.
        QTest::ignoreMessage(QtWarningMsg, "Missing parameter: 1:RC_MAP_ROLL");
        QVERIFY(!controller.getParameterFact(1, QStringLiteral("RC_MAP_ROLL")));
        QCOMPARE(_reported(), 1);
        QTest::ignoreMessage(QtWarningMsg, "Missing parameter: 1:RC_MAP_ROLL");
        Fact* fromQml = nullptr;
        QVERIFY(QMetaObject::invokeMethod(&controller, "getParameterFact", Q_RETURN_ARG(Fact*, fromQml),
                                          Q_ARG(int, 1), Q_ARG(QString, QStringLiteral("RC_MAP_ROLL"))));
        QVERIFY(!fromQml);
        QCOMPARE(_reported(), 1);

        // Component -1 is reported as the vehicle's default component.
        const QByteArray pitchWarning = QStringLiteral("Missing parameter: %1:RC_MAP_PITCH").arg(defaultComponent).toUtf8();
        QTest::ignoreMessage(QtWarningMsg, pitchWarning.constData());
        QVERIFY(!controller.getParameterFact(-1, QStringLiteral("RC_MAP_PITCH")));
        QCOMPARE(_reported(), 2);
        QTest::ignoreMessage(QtWarningMsg, pitchWarning.constData());
        controller._reportMissingParameter(defaultComponent, QStringLiteral("RC_MAP_PITCH"));
        QCOMPARE(_reported(), 2);

        // A derived page's check reports every missing name.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Missing parameter: \\d+:CAL_ACC0_ID")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Missing parameter: \\d+:CAL_GYRO0_ID")));
        QVERIFY(!controller._allParametersExists({ QStringLiteral("CAL_ACC0_ID"), QStringLiteral("CAL_GYRO0_ID") }));
        QCOMPARE(_reported(), 4);
    }

    // Waiting for parameters asks the autopilot for each again and checks
    // every 500 ms; a vehicle that goes away ends the wait without a signal.
    void waitForMissingParameters()
    {
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        std::unique_ptr<SimulatedVehicle> sim = StationFixture::simulatedVehicle(link, systemId);
        QVERIFY(sim && sim->sendHeartbeat());
        Vehicle* vehicle = station.waitForVehicle(systemId);
        QVERIFY(vehicle);
        QTRY_COMPARE(station.manager->activeVehicle(), vehicle);

        TestPanelController controller;
        QSignalSpy available(&controller, &FactPanelController::missingParametersAvailable);
        controller.getMissingParameters({ QStringLiteral("SYS_AUTOSTART"), QStringLiteral("MAV_TYPE") });

        QTRY_COMPARE(_parameterRequests(sim.get()).count(), 2);
        const QList<mavlink_param_request_read_t> requests = _parameterRequests(sim.get());
        QStringList names;
        for (const mavlink_param_request_read_t& request : requests) {
            QCOMPARE(int(request.target_system), int(systemId));
            QCOMPARE(int(request.target_component), 1);
            QCOMPARE(int(request.param_index), -1);
            names.append(QString::fromLatin1(request.param_id, int(strnlen(request.param_id, sizeof(request.param_id)))));
        }
        QCOMPARE(names, (QStringList{ QStringLiteral("SYS_AUTOSTART"), QStringLiteral("MAV_TYPE") }));

        // The vehicle never sends them: the wait goes on.
        QVERIFY(!available.wait(2 * FactPanelController::missingParametersCheckMsecs + 200));

        station.linkManager->disconnectAll();
        QTRY_VERIFY(!station.manager->activeVehicle());
        QVERIFY(!available.wait(2 * FactPanelController::missingParametersCheckMsecs));
        QVERIFY(!controller.vehicle());
    }

    // A page's controller outlives its vehicle: the vehicle it holds reads
    // null once the vehicle is deleted, not a dangling pointer.
    void vehicleGoneReadsNull()
    {
        StationFixture station;
        const SharedLinkInterfacePtr link = station.connectUdpLink();
        QVERIFY(link);
        std::unique_ptr<SimulatedVehicle> sim = StationFixture::simulatedVehicle(link, systemId);
        QVERIFY(sim && sim->sendHeartbeat());
        QPointer<Vehicle> vehicle = station.waitForVehicle(systemId);
        QVERIFY(vehicle);
        QTRY_COMPARE(station.manager->activeVehicle(), vehicle.data());

        TestPanelController controller;
        QCOMPARE(controller.vehicle(), vehicle.data());
        station.linkManager->disconnectAll();
        QTRY_VERIFY(vehicle.isNull());
        QVERIFY(!controller.vehicle());
        QVERIFY(!controller.property("vehicle").value<Vehicle*>());
    }

    void createdFromQml()
    {
        QQmlEngine    engine;
        QQmlComponent component(&engine);
        component.setData("import Vantora.FactSystem 1.0\nFactPanelController {}\n", QUrl());
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("vehicle").value<Vehicle*>(), vntApp()->toolbox()->multiVehicleManager()->offlineEditingVehicle());
    }
};

VNT_TEST_APP_MAIN(FactPanelControllerTest)
#include "FactPanelControllerTest.moc"
