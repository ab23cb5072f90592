/*
 * Sends guided actions from the station to a simulated vehicle and checks both ends: the messages
 * the simulator received and those shown to the user. The first test runs one row per action and
 * answer, with the simulator set to accept, refuse or stay silent. The second checks the exact
 * message sent to an ArduPilot vehicle. Both deliver a position first, because the new altitude is
 * worked out from the current one, and clear the logs before acting so that only the action's own
 * traffic is counted. The user interface and the message list are shared by the whole run.
 */
#include "VehicleTestFixture.h"

#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include "mavlink_enums.h"
#include "mavlink_msg_command_int.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_global_position_int.h"
#include "mavlink_msg_set_position_target_local_ned.h"

#include <QtTest>

// A guided action the vehicle refuses or never answers is shown to the user
// naming the action and the vehicle's answer; an ArduPilot vehicle changes
// altitude its own firmware's way.
class GuidedActionResultTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void refusedOrUnanswered_data();
    void refusedOrUnanswered();
    void arduPilotChangesAltitudeItsOwnWay();
};

namespace {

// The messages shown since the last clear that name action.
QStringList messagesAbout(const QString& action)
{
    // The match is a case-sensitive search for the action's name anywhere in the text, so messages
    // from other sources that mention it count as well.
    QStringList result;
    for (const QString& message : VntQmlTest::appMessages()) {
        if (message.contains(action)) {
            result.append(message);
        }
    }
    return result;
}

// Builds the payload in the message's own units: degrees times 10^7 and millimetres. The vehicle
// is at 47.0, 8.5 over ground at 500 m, so position(10) gives alt 510000 and relative_alt 10000.
QByteArray position(double relativeAltitude)
{
    mavlink_global_position_int_t global{};
    global.lat          = 470000000;
    global.lon          = 85000000;
    global.alt          = static_cast<int32_t>((500 + relativeAltitude) * 1000);
    global.relative_alt = static_cast<int32_t>(relativeAltitude * 1000);
    return payloadOf(global);
}

} // namespace

// Runs once for all rows. Console capture begins before the user interface starts, and collecting
// begins after it; cleanupTestCase ends the two in the opposite order.
void GuidedActionResultTest::initTestCase()
{
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    StationFixture::keepDownloadsOnLoopback();
    VntTestApp::captureConsole();
    VntTestApp::startUserInterface();
    VntQmlTest::startCollecting();
}

void GuidedActionResultTest::cleanupTestCase()
{
    VntQmlTest::stopCollecting();
    VntTestApp::releaseConsole();
}

// command is the one the simulator is told how to answer, and it must be the one the action really
// sends, or the row would test the default answer. The expected text names the action, explains
// the refusal and ends with the result in brackets.
void GuidedActionResultTest::refusedOrUnanswered_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("answer");      // MAV_RESULT, or -1: no answer
    QTest::addColumn<QString>("message"); // empty: none

    QTest::newRow("Change Altitude, denied")        << "Change Altitude" << int(MAV_CMD_DO_REPOSITION) << int(MAV_RESULT_DENIED)
                                                    << "Change Altitude failed: the vehicle refused it (denied)";
    QTest::newRow("Change Altitude, no answer")     << "Change Altitude" << int(MAV_CMD_DO_REPOSITION) << -1
                                                    << "Change Altitude failed: the vehicle did not answer";
    QTest::newRow("Change Altitude, accepted")      << "Change Altitude" << int(MAV_CMD_DO_REPOSITION) << int(MAV_RESULT_ACCEPTED)
                                                    << "";
    QTest::newRow("Go To Location, unsupported")    << "Go To Location" << int(MAV_CMD_DO_REPOSITION) << int(MAV_RESULT_UNSUPPORTED)
                                                    << "Go To Location failed: the vehicle does not support it (unsupported)";
    QTest::newRow("Arm, temporarily rejected")      << "Arm" << int(MAV_CMD_COMPONENT_ARM_DISARM) << int(MAV_RESULT_TEMPORARILY_REJECTED)
                                                    << "Arm failed: the vehicle rejected it for now (temporarily rejected)";
    QTest::newRow("Arm, failed")                    << "Arm" << int(MAV_CMD_COMPONENT_ARM_DISARM) << int(MAV_RESULT_FAILED)
                                                    << "Arm failed: the vehicle reported a failure (failed)";
}

void GuidedActionResultTest::refusedOrUnanswered()
{
    QFETCH(QString, action);
    QFETCH(int, command);
    QFETCH(int, answer);
    QFETCH(QString, message);

    ConnectedVehicle c;
    QVERIFY(c.connect(71, [&](SimulatedVehicle* sim) {
        sim->setAutopilot(MAV_AUTOPILOT_PX4);
        // -1 matches neither branch, so the simulator keeps its default for the command; the "no
        // answer" row relies on that default being silence.
        if (answer == MAV_RESULT_ACCEPTED) {
            sim->setCommandAnswer(command, SimulatedVehicle::CommandAnswer::Accept);
        } else if (answer >= 0) {
            sim->setCommandAnswer(command, SimulatedVehicle::CommandAnswer::Refuse, static_cast<uint8_t>(answer));
        }
    }));
    // Has to arrive before the action: altitudeRelative() is read below to work out the target,
    // here 10 + 10 = 20 m.
    QVERIFY(c.deliver(MAVLINK_MSG_ID_GLOBAL_POSITION_INT, position(10)));
    // No answer takes every try of the command; the link must stay up meanwhile.
    c.sim->startHeartbeats(500);
    VntQmlTest::appMessages().clear();
    c.sim->clearReceived();

    if (action == QLatin1String("Change Altitude")) {
        c.vehicle->guidedModeChangeAltitude(c.vehicle->altitudeRelative()->rawValue().toDouble() + 10, true);
    } else if (action == QLatin1String("Go To Location")) {
        // 0.001 degrees north of the delivered position, roughly 111 m.
        c.vehicle->guidedModeGotoLocation(QGeoCoordinate(47.001, 8.5));
    } else {
        c.vehicle->setArmed(true);
    }

    if (message.isEmpty()) {
        // The command must have reached the vehicle first, or the absence of a message would prove
        // nothing. Repositioning travels as COMMAND_INT, arming as COMMAND_LONG.
        QTRY_VERIFY(!c.sim->receivedMessages(command == MAV_CMD_DO_REPOSITION ? MAVLINK_MSG_ID_COMMAND_INT
                                                                              : MAVLINK_MSG_ID_COMMAND_LONG).isEmpty());
        // Leaves a second for a wrong message to turn up, since its absence can only be shown by
        // waiting.
        QTest::qWait(1000);
        QVERIFY2(messagesAbout(action).isEmpty(), qPrintable(messagesAbout(action).join('|')));
    } else {
        // The limit is long because the silent row reports only after the last try has timed out;
        // refused rows pass as soon as the message appears.
        QTRY_COMPARE_WITH_TIMEOUT(messagesAbout(action).count(), 1, 60000);
        QVERIFY2(messagesAbout(action).first().contains(message), qPrintable(messagesAbout(action).first()));
        // Only the action's message, not the command queue's own.
        QTest::qWait(300);
        // Counts the whole list, not just messages with the action's name, so a second report in
        // other words is noticed.
        QCOMPARE(VntQmlTest::appMessages().count(), 1);
    }
    c.sim->stopHeartbeats();
}

void GuidedActionResultTest::arduPilotChangesAltitudeItsOwnWay()
{
    ConnectedVehicle c;
    QVERIFY(c.connect(72, [](SimulatedVehicle* sim) {
        sim->setAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA);
        sim->setBaseMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED);
        sim->setCustomMode(4);   // Guided
        sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        sim->startHeartbeats(200);
    }));
    QVERIFY(c.deliver(MAVLINK_MSG_ID_GLOBAL_POSITION_INT, position(10)));
    // The mode comes from the vehicle's heartbeats, so it has to be seen as Guided before the
    // altitude change is requested. Clearing the log afterwards drops the connection traffic.
    QTRY_COMPARE(c.vehicle->flightMode(), QStringLiteral("Guided"));
    c.sim->clearReceived();

    // As the fly view asks: the new height above home.
    c.vehicle->guidedModeChangeAltitude(c.vehicle->altitudeRelative()->rawValue().toDouble() + 10, true);
    QTRY_COMPARE(c.sim->receivedMessages(MAVLINK_MSG_ID_SET_POSITION_TARGET_LOCAL_NED).count(), 1);
    const mavlink_message_t target = c.sim->receivedMessages(MAVLINK_MSG_ID_SET_POSITION_TARGET_LOCAL_NED).first();
    // The frame is an offset from the current position with z pointing down. Going from 10 m to
    // the requested 20 m is a climb of 10, hence -10.
    QCOMPARE(mavlink_msg_set_position_target_local_ned_get_z(&target), -10.0f);
    QCOMPARE(int(mavlink_msg_set_position_target_local_ned_get_coordinate_frame(&target)), int(MAV_FRAME_LOCAL_OFFSET_NED));
    // A set bit tells the vehicle to ignore a field. 0xFFF8 clears only the lowest three, so x, y
    // and z are used while velocity, acceleration and yaw are not.
    QCOMPARE(int(mavlink_msg_set_position_target_local_ned_get_type_mask(&target)), 0xFFF8);
    // Not the reposition command ArduPilot refuses.
    QTest::qWait(300);
    QVERIFY(c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_INT).isEmpty());
    c.sim->stopHeartbeats();
}

VNT_TEST_APP_MAIN(GuidedActionResultTest)
#include "GuidedActionResultTest.moc"
