// A motor-output button against ArduPilot's copter simulator: the vehicle
// receives the DO_SET_SERVO of a PWM step in the vendor's form and answers it.

#include "MorvikSitlStation.h"
#include "../common/VntPeerSkip.h"

#include "MotorOutputAction.h"
#include "MotorOutputButton.h"

#include "mavlink_msg_command_ack.h"
#include "mavlink_msg_servo_output_raw.h"


class MotorOutputSitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void servoCommand();

private:
    MorvikSitlStation _station;
    QPointer<Vehicle> _vehicle;
};

void MotorOutputSitlTest::initTestCase()
{
    if (!MorvikSitlStation::missing().isEmpty()) {
        VNT_SKIP_WITHOUT_PEER(qPrintable(MorvikSitlStation::missing()));
    }
    VntTestApp::captureConsole();
    const QString error = _station.connectVehicle(77, QStringLiteral("sitl"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _vehicle = _station.vehicle();
    QVERIFY(_station.active());
}

void MotorOutputSitlTest::cleanupTestCase()
{
    _station.disconnect();
}

void MotorOutputSitlTest::servoCommand()
{
    QList<mavlink_command_ack_t> acks;
    QList<mavlink_servo_output_raw_t> outputs;
    connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, [&](const mavlink_message_t& message) {
        if (message.msgid == MAVLINK_MSG_ID_COMMAND_ACK) {
            mavlink_command_ack_t ack;
            mavlink_msg_command_ack_decode(&message, &ack);
            if (ack.command == MotorOutputButton::kDoSetServo) {
                acks << ack;
            }
        } else if (message.msgid == MAVLINK_MSG_ID_SERVO_OUTPUT_RAW) {
            mavlink_servo_output_raw_t raw;
            mavlink_msg_servo_output_raw_decode(&message, &raw);
            outputs << raw;
        }
    });

    MotorOutputButton button(QStringLiteral("Sitl"), nullptr);
    button.appendMotorAction(MotorOutputAction::ActionPWM, 0);
    auto* action = button.motorActions()->value<MotorOutputAction*>(0);
    action->setChannelValue(1500);
    action->setChannelEnable(8, true);
    QStringList shown;
    MorvikMessages::setObserver([&](MorvikMessages::Kind, int, const QString& text) { shown << text; });
    button.buttonClick(false);
    QVERIFY(QTest::qWaitFor([&]() { return !button.running(); }, kVntWaitMs));
    MorvikMessages::setObserver({});
    QCOMPARE(shown.last(), QStringLiteral("Sitl action has been executed"));

    QVERIFY2(QTest::qWaitFor([&]() { return !acks.isEmpty(); }, 30000), "the simulator never answered DO_SET_SERVO");
    // ArduPilot takes the output from param1 (1-based): the vendor's form
    // carries 0 there and the outputs in the param6 mask, which ArduPilot
    // does not read, so it refuses the command and its outputs stay as they are.
    QCOMPARE(int(acks.first().result), int(MAV_RESULT_FAILED));
    QTest::qWait(1000);
    for (const mavlink_servo_output_raw_t& raw : qAsConst(outputs)) {
        QVERIFY(raw.servo9_raw != 1500);
    }
}

VNT_TEST_APP_MAIN(MotorOutputSitlTest)
#include "MotorOutputSitlTest.moc"
