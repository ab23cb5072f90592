#include "VehicleTestFixture.h"

#include "FirmwarePlugin.h"
#include "FirmwarePluginFactory.h"
#include "QmlObjectListModel.h"
#include "VehicleEngineManager.h"
#include "VntTestApp.h"

#include "mavlink_msg_command_ack.h"
#include "mavlink_msg_command_int.h"
#include "mavlink_msg_heartbeat.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_mission_set_current.h"
#include "mavlink_msg_set_mode.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// An autopilot type no built-in plugin serves: vehicles reporting it get the
// mode plugin below.
constexpr uint8_t modeTestAutopilot = 17;
constexpr uint8_t systemId          = 7;
constexpr uint32_t systemTimeId     = 2;
constexpr uint32_t deviceDataId     = 500;
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Two flight modes ("Hold" = custom mode 1, "Mission" = 2) and every capability.
class ModeTestPlugin : public FirmwarePlugin
{
public:
    bool isCapable(const Vehicle*, FirmwareCapability) override { return true; }
    QStringList flightModes(Vehicle*) override { return { QStringLiteral("Hold"), QStringLiteral("Mission") }; }
    QString flightMode(uint8_t, uint32_t customMode) const override
    {
        return customMode == 1 ? QStringLiteral("Hold") : customMode == 2 ? QStringLiteral("Mission") : QStringLiteral("Unknown");
    }
    bool setFlightMode(const QString& flightMode, uint8_t* baseMode, uint32_t* customMode) override
    {
        const int index = flightModes(nullptr).indexOf(flightMode);
        if (index < 0) {
            return false;
        }
        *baseMode   = 1;   // MAV_MODE_FLAG_CUSTOM_MODE_ENABLED
        *customMode = static_cast<uint32_t>(index + 1);
        return true;
    }
};

class ModeTestPluginFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* pluginForAutopilot(int autopilotType, int) override
    {
        return autopilotType == modeTestAutopilot ? &_plugin : nullptr;
    }
    QList<int> supportedFirmwareClasses() const override { return { modeTestAutopilot }; }

private:
    ModeTestPlugin _plugin;
};

ModeTestPluginFactory modeTestPluginFactory;

bool sameFloat(float actual, float expected)
{
    return std::isnan(expected) ? std::isnan(actual) : actual == expected;
}

// A command-queue clock that the test moves ahead. Its state is shared with
// the clock function the queue keeps, so that the queue's last timer scans
// (while the vehicle is torn down after the test's scope) still read it.
class AheadClock
{
public:
    AheadClock() { _state->elapsed.start(); }
    std::function<qint64()> function() const
    {
        return [state = _state]() { return state->elapsed.elapsed() + state->ahead; };
    }
    void setAhead(qint64 ms) { _state->ahead = ms; }

private:
    struct State {
        QElapsedTimer elapsed;
        qint64        ahead = 0;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace

// Commands, flight modes, guided actions and the maker's commands of a real
// vehicle, answered (or not) by the simulated vehicle over loopback UDP.
class VehicleCommandsTest : public QObject
{
    Q_OBJECT

private:
    struct Connected;
    std::unique_ptr<Connected> _actionVehicle;

    struct Connected {
        StationFixture                    station;
        SharedLinkInterfacePtr            link;
        std::unique_ptr<SimulatedVehicle> sim;
        QPointer<Vehicle>                 vehicle;
    };

    static bool _connect(Connected& c, uint8_t baseMode = 0)
    {
        c.link = c.station.connectUdpLink();
        c.sim  = c.link ? StationFixture::simulatedVehicle(c.link, systemId) : nullptr;
        if (!c.sim) {
            return false;
        }
        c.sim->setAutopilot(modeTestAutopilot);
        c.sim->setBaseMode(baseMode);
        c.sim->answerConnectRequests(0x2000);
        c.vehicle = c.station.hear(c.sim.get());
        return c.vehicle && c.station.waitUntilActive(c.vehicle)
            && StationFixture::settleInitialConnect(c.vehicle, c.sim.get());
    }

    // Waits until the simulated vehicle has received count messages of msgid.
    static QList<mavlink_message_t> _waitForMessages(SimulatedVehicle* sim, uint32_t msgid, int count = 1)
    {
        // On a time-out the caller's count check fails with the messages seen.
        const bool arrived = QTest::qWaitFor([&]() { return sim->receivedMessages(msgid).count() >= count; }, kVntWaitMs);
        Q_UNUSED(arrived)
        return sim->receivedMessages(msgid);
    }

    static void _recordRequest(void* data, MAV_RESULT result, Vehicle::RequestMessageResultHandlerFailureCode_t code,
                               const mavlink_message_t& message)
    {
        auto* calls = static_cast<QList<QVariantList>*>(data);
        calls->append({ int(result), int(code), message.msgid });
    }

    static void _perform(Vehicle* vehicle, const QString& action)
    {
        const QGeoCoordinate place(47.3977419, 8.5455938, 488);
        if (action == "forceArm")              vehicle->forceArm();
        else if (action == "emergencyStop")    vehicle->emergencyStop();
        else if (action == "disarm")           vehicle->setArmed(false);
        else if (action == "changeAltitude")   vehicle->guidedModeChangeAltitude(50, false);
        else if (action == "orbit")            vehicle->guidedModeOrbit(place, 30, 520);
        else if (action == "roi")              vehicle->guidedModeROI(place);
        else if (action == "stopRoi")          vehicle->stopGuidedModeROI();
        else if (action == "abortLanding")     vehicle->abortLanding(20);
        else if (action == "changeGroundSpeed") vehicle->changeGroundSpeed(5, 1);
        else if (action == "vtolForward")      vehicle->setVtolInFwdFlight(true);
        else if (action == "motorTest")        vehicle->motorTest(2, 30, 5, false);
        else if (action == "reboot")           vehicle->rebootVehicle();
        else if (action == "reset")            vehicle->resetVehicle();
        else if (action == "flashBootloader")  vehicle->flashBootloader();
        else if (action == "calibrateAccel")   vehicle->startCalibration(Vehicle::CalAccel);
        else if (action == "stopCalibration")  vehicle->stopCalibration();
        else if (action == "yaw")              vehicle->setVehicleYaw(90);
        else if (action == "engineStart")      vehicle->vehicleEngineControl(25, true);
        else if (action == "engineRemainTime") vehicle->setVehicleEngineRemainTime(25, 100);
        else if (action == "engineLockTime")   vehicle->setVehicleEngineLockTime(26, 3600);
        else if (action == "hydrogenOn")       vehicle->hydrogenBaterryControl(true);
        else if (action == "uiCommand")        vehicle->sendCommand(1, 31000, false, 1.5, 2.5);
        else QFAIL(qPrintable(action));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        qRegisterMetaType<uint64_t>("uint64_t");
    }

    // Arming is one COMMAND_LONG 400 to the autopilot; its acceptance is
    // the one result, and the vehicle's next heartbeat shows it armed.
    void armSendsOneCommand()
    {
        Connected c;
        QVERIFY(_connect(c));
        c.sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        QSignalSpy results(c.vehicle.data(), &Vehicle::mavCommandResult);

        c.vehicle->setArmed(true);
        QTRY_COMPARE(results.count(), 1);
        QCOMPARE(results[0], (QVariantList{ int(systemId), 1, 400, 0, 0 }));

        const QList<mavlink_message_t> sent = c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG);
        QCOMPARE(sent.count(), 1);
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&sent[0], &command);
        QCOMPARE(int(command.command), 400);
        QCOMPARE(int(command.target_component), 1);
        QCOMPARE(command.param1, 1.0f);

        c.sim->sendHeartbeat();
        QTRY_VERIFY(c.vehicle->armed());
        QCOMPARE(c.vehicle->homeCoordinate(), Vehicle::defaultHomeCoordinate());
    }

    // Calibration moves the sensors' offsets: an armed vehicle is never
    // asked to calibrate, a disarmed one is.
    void calibrationRefusedWhileArmed()
    {
        Connected c;
        QVERIFY(_connect(c, 128));
        QTRY_VERIFY(c.vehicle->armed());
        c.vehicle->startCalibration(Vehicle::CalAccel);
        c.vehicle->startCalibration(Vehicle::CalCompass);
        QTest::qWait(300);
        QVERIFY(c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG).isEmpty());

        c.sim->setBaseMode(0);
        c.sim->sendHeartbeat();
        QTRY_VERIFY(!c.vehicle->armed());
        c.vehicle->startCalibration(Vehicle::CalAccel);
        const QList<mavlink_message_t> sent = _waitForMessages(c.sim.get(), MAVLINK_MSG_ID_COMMAND_LONG);
        QCOMPARE(sent.count(), 1);
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&sent[0], &command);
        QCOMPARE(int(command.command), 241);
    }

    // A mode change is three identical SET_MODE messages that keep the other
    // base-mode bits the vehicle reported; a name the plugin does not know
    // sends nothing.
    void flightModeSendsThreeSetMode()
    {
        Connected c;
        QVERIFY(_connect(c, 128 | 1));   // armed, custom mode enabled
        QTRY_VERIFY(c.vehicle->armed());
        QCOMPARE(c.vehicle->flightModes(), (QStringList{ "Hold", "Mission" }));

        c.vehicle->setFlightMode(QStringLiteral("Nonsense"));
        c.vehicle->setFlightMode(QStringLiteral("Mission"));
        const QList<mavlink_message_t> sent = _waitForMessages(c.sim.get(), MAVLINK_MSG_ID_SET_MODE, 3);
        QTest::qWait(100);
        QCOMPARE(c.sim->receivedMessages(MAVLINK_MSG_ID_SET_MODE).count(), 3);
        for (const mavlink_message_t& message : sent) {
            mavlink_set_mode_t setMode;
            mavlink_msg_set_mode_decode(&message, &setMode);
            QCOMPARE(int(setMode.target_system), int(systemId));
            QCOMPARE(int(setMode.base_mode), 128 | 1);
            QCOMPARE(setMode.custom_mode, 2u);
        }

        // The vehicle takes the mode; its heartbeat changes the vehicle's flight mode.
        QSignalSpy modeChanges(c.vehicle.data(), &Vehicle::flightModeChanged);
        c.sim->sendHeartbeat();
        QTRY_COMPARE(c.vehicle->flightMode(), QStringLiteral("Mission"));
        QCOMPARE(modeChanges.count(), 1);
    }

    // A silent vehicle: the arm command goes once and is given up after
    // its time-out with the no-response text and result.
    void silentVehicleGivesUp()
    {
        Connected c;
        QVERIFY(_connect(c));
        QSignalSpy results(c.vehicle.data(), &Vehicle::mavCommandResult);
        QSignalSpy messages(c.vehicle->commandQueue(), &VehicleCommandQueue::userMessage);

        // The queue's clock runs 3 s ahead once the command is out, so the
        // give-up comes at the next scan instead of three seconds later.
        AheadClock clock;
        c.vehicle->commandQueue()->setClock(clock.function());
        c.vehicle->forceArm();
        clock.setAhead(VehicleCommandQueue::ackTimeoutMs);
        QTRY_COMPARE(results.count(), 1);
        QCOMPARE(results[0], (QVariantList{ int(systemId), 1, 400, 4, int(VehicleCommandQueue::NoResponseFromVehicle) }));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0].at(0).toString(), QStringLiteral("Vehicle did not respond to command: %1").arg(VehicleCommandQueue::rawCommandName(400)));
        QCOMPARE(c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG).count(), 1);
    }

    // A refusal is shown for commands that ask for it only.
    void refusalShownWhenAsked()
    {
        Connected c;
        QVERIFY(_connect(c));
        c.sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Refuse, 2 /* MAV_RESULT_DENIED */);
        QSignalSpy results(c.vehicle.data(), &Vehicle::mavCommandResult);
        QSignalSpy messages(c.vehicle->commandQueue(), &VehicleCommandQueue::userMessage);

        c.vehicle->setArmed(true);
        QTRY_COMPARE(results.count(), 1);
        QCOMPARE(messages.count(), 0);

        c.vehicle->forceArm();
        QTRY_COMPARE(results.count(), 2);
        QCOMPARE(results[1].at(3).toInt(), 2);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0].at(0).toString(), VehicleCommandQueue::rawCommandName(400) + QStringLiteral(" command denied"));
    }

    // IN_PROGRESS is not a result: the final ACCEPTED is, once. Calibration
    // listeners still see every acknowledgement.
    void inProgressThenAccepted()
    {
        Connected c;
        QVERIFY(_connect(c));
        c.sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::InProgressThenAccept);
        QSignalSpy results(c.vehicle.data(), &Vehicle::mavCommandResult);
        QList<int> calibrationAcks;
        connect(c.vehicle.data(), &Vehicle::calibrationCmdACKChanged, this,
                [&calibrationAcks](mavlink_command_ack_t& ack) { calibrationAcks.append(ack.result); });
        QSignalSpy messages(c.vehicle->commandQueue(), &VehicleCommandQueue::userMessage);

        c.vehicle->stopCalibration();
        QTRY_COMPARE(calibrationAcks, (QList<int>{ 5, 0 }));
        QTRY_COMPARE(results.count(), 1);
        QCOMPARE(results[0].at(3).toInt(), 0);
        QTest::qWait(100);
        QCOMPARE(results.count(), 1);
        QCOMPARE(messages.count(), 0);

        // A reboot in progress does not fail; once accepted the vehicle is closed.
        c.vehicle->rebootVehicle();
        QTRY_VERIFY(c.station.manager->vehicles()->count() == 0);
    }

    // Acknowledgements for commands the station never sent change nothing:
    // no region-of-interest state, no result, no message to the user. The
    // same acknowledgement for a command that waits for it is applied.
    void unsolicitedAcksIgnored()
    {
        Connected c;
        QVERIFY(_connect(c));
        QSignalSpy results(c.vehicle.data(), &Vehicle::mavCommandResult);
        QSignalSpy roi(c.vehicle.data(), &Vehicle::isROIEnabledChanged);
        QSignalSpy messages(c.vehicle->commandQueue(), &VehicleCommandQueue::userMessage);

        for (int i = 0; i < 20; ++i) {
            c.sim->sendCommandAck(195, 0 /* ACCEPTED */, 255, 190);       // region of interest
            c.sim->sendCommandAck(42650, 0, 255, 190);                    // bootloader flash
            c.sim->sendCommandAck(400, 4 /* FAILED */, 255, 190);         // arming
        }
        // A heartbeat after the acknowledgements: once it is through, they are too.
        QSignalSpy heartbeats(c.vehicle.data(), &Vehicle::mavlinkMessageReceived);
        c.sim->sendHeartbeat();
        QTRY_VERIFY(std::any_of(heartbeats.cbegin(), heartbeats.cend(), [](const QList<QVariant>& args) {
            return args.at(0).value<mavlink_message_t>().msgid == MAVLINK_MSG_ID_HEARTBEAT;
        }));
        QCOMPARE(roi.count(), 0);
        QCOMPARE(c.vehicle->property("isROIEnabled").toBool(), false);
        QCOMPARE(results.count(), 0);
        QCOMPARE(messages.count(), 0);

        c.sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        c.vehicle->guidedModeROI(QGeoCoordinate(47.3977419, 8.5455938, 488));
        QTRY_COMPARE(roi.count(), 1);
        QCOMPARE(c.vehicle->property("isROIEnabled").toBool(), true);
        QCOMPARE(results.count(), 1);
    }

    // Motor tests one after another (the "All" slider) never stall: the
    // vehicle ignores the first, which is given up after the queue's
    // no-response time, and the others follow in order, the newest per motor.
    void motorTestsQueueBehindSilentOne()
    {
        Connected c;
        QVERIFY(_connect(c));
        QSignalSpy results(c.vehicle.data(), &Vehicle::mavCommandResult);
        QSignalSpy messages(c.vehicle->commandQueue(), &VehicleCommandQueue::userMessage);
        SimulatedVehicle* sim = c.sim.get();
        sim->setCommandAnswer(209, SimulatedVehicle::CommandAnswer::Silent);
        sim->setResponder([sim](const mavlink_message_t& message) {
            if (message.msgid == MAVLINK_MSG_ID_COMMAND_LONG && mavlink_msg_command_long_get_command(&message) == 209) {
                sim->setCommandAnswer(209, SimulatedVehicle::CommandAnswer::Accept);   // from the second on
            }
        });
        AheadClock clock;
        c.vehicle->commandQueue()->setClock(clock.function());

        c.vehicle->motorTest(1, 25, 3, true);
        c.vehicle->motorTest(2, 40, 3, true);
        c.vehicle->motorTest(3, 25, 3, true);
        c.vehicle->motorTest(2, 0, 0, true);    // replaces the waiting test of motor 2
        QCOMPARE(_waitForMessages(sim, MAVLINK_MSG_ID_COMMAND_LONG).count(), 1);
        QTest::qWait(200);
        QCOMPARE(sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG).count(), 1);   // the others wait

        clock.setAhead(VehicleCommandQueue::ackTimeoutMs);
        const QList<mavlink_message_t> sent = _waitForMessages(sim, MAVLINK_MSG_ID_COMMAND_LONG, 3);
        QTRY_COMPARE(results.count(), 3);
        QTest::qWait(200);
        QCOMPARE(sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG).count(), 3);
        QList<QVector<float>> params;
        for (const mavlink_message_t& message : sent) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            QCOMPARE(int(command.command), 209);
            params.append({ command.param1, command.param3, command.param4 });
        }
        QCOMPARE(params, (QList<QVector<float>>{ { 1, 25, 3 }, { 2, 0, 0 }, { 3, 25, 3 } }));
        QCOMPARE(results[0], (QVariantList{ int(systemId), 1, 209, 4, int(VehicleCommandQueue::NoResponseFromVehicle) }));
        QCOMPARE(results[1].at(3).toInt(), 0);
        QCOMPARE(results[2].at(3).toInt(), 0);
        // Only the silent test is reported to the user; nothing was refused as a duplicate.
        QCOMPARE(messages.count(), 1);
    }

    // The engine page's maintenance and lock times go out through the
    // vehicle's own operations: COMMAND_LONG 223 to the current engine's
    // component with param1 2 and 3, and the vehicle says what it set.
    void engineManagerTimesThroughVehicle()
    {
        Connected c;
        QVERIFY(_connect(c));
        QByteArray identity(48, '\0');
        identity[0] = 1;     // identity record
        identity[2] = 1;     // engine id
        identity[4] = 26;    // engine type, also its component id
        QVERIFY(c.sim->send(c.sim->frame(deviceDataId, identity)));
        VehicleEngineManager* engines = c.vehicle->vehicleEngineManager();
        QTRY_COMPARE(engines->engines()->count(), 1);

        QLoggingCategory::setFilterRules(QStringLiteral("VehicleLog.debug=true"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("vehicleEngineSetRemainTime: +100$")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("vehicleEngineSetLockTime: +3600$")));
        engines->setVehicleEngineRemainTime(100);
        engines->setVehicleEngineLockTime(3600);
        QLoggingCategory::setFilterRules(QStringLiteral("VehicleLog.debug=false"));

        const QList<mavlink_message_t> sent = _waitForMessages(c.sim.get(), MAVLINK_MSG_ID_COMMAND_LONG, 2);
        QCOMPARE(sent.count(), 2);
        QList<QVector<float>> params;
        for (const mavlink_message_t& message : sent) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            QCOMPARE(int(command.command), 223);
            QCOMPARE(int(command.target_component), 26);
            params.append({ command.param1, command.param2, command.param3 });
        }
        QCOMPARE(params, (QList<QVector<float>>{ { 2, 100, 0 }, { 3, 3600, 0 } }));
    }

    // A message request answered by the vehicle: one result, with the message.
    void messageRequestAnswered()
    {
        Connected c;
        QVERIFY(_connect(c));
        c.sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Accept);
        c.sim->setRequestedMessage(systemTimeId, QByteArray(12, '\1'));

        QList<QVariantList> calls;
        c.vehicle->requestVehicleMessage(&VehicleCommandsTest::_recordRequest, &calls, 1, systemTimeId);
        QTRY_COMPARE(calls.count(), 1);
        QCOMPARE(calls[0], (QVariantList{ 0, int(VehicleCommandQueue::NoFailure), systemTimeId }));

        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG).first(), &command);
        QCOMPARE(int(command.command), 512);
        QCOMPARE(command.param1, float(systemTimeId));
    }

    // Each action's command as it reaches the vehicle (x and y of the
    // integer form in params 5 and 6).
    void actionCommands_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("msgid");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("component");
        QTest::addColumn<QVector<float>>("params");

        const int lng = MAVLINK_MSG_ID_COMMAND_LONG;
        const int intForm = MAVLINK_MSG_ID_COMMAND_INT;
        const float int32Min = float(std::numeric_limits<int32_t>::min());
        const float lat = 47.3977419f;
        const float lon = 8.5455938f;

        QTest::newRow("force arm")         << "forceArm"         << lng << 400 << 1 << QVector<float>{ 1, 2989, 0, 0, 0, 0, 0 };
        QTest::newRow("emergency stop")    << "emergencyStop"    << lng << 400 << 1 << QVector<float>{ 0, 21196, 0, 0, 0, 0, 0 };
        QTest::newRow("disarm")            << "disarm"           << lng << 400 << 1 << QVector<float>{ 0, 0, 0, 0, 0, 0, 0 };
        QTest::newRow("change altitude")   << "changeAltitude"   << intForm << 192 << 1 << QVector<float>{ -1, 2, 0, notANumber, int32Min, int32Min, 50 };
        QTest::newRow("orbit")             << "orbit"            << lng << 34 << 1 << QVector<float>{ 30, notANumber, 0, notANumber, lat, lon, 520 };
        QTest::newRow("region of interest") << "roi"             << lng << 195 << 1 << QVector<float>{ notANumber, notANumber, notANumber, notANumber, lat, lon, 488 };
        QTest::newRow("stop region of interest") << "stopRoi"    << lng << 197 << 1 << QVector<float>{ notANumber, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber };
        QTest::newRow("abort landing")     << "abortLanding"     << lng << 191 << 1 << QVector<float>{ 20, 0, 0, 0, 0, 0, 0 };
        QTest::newRow("ground speed")      << "changeGroundSpeed" << lng << 178 << 1 << QVector<float>{ 1, 5, -1, 0, 0, 0, 0 };
        QTest::newRow("vtol forward")      << "vtolForward"      << lng << 3000 << 1 << QVector<float>{ 4, 0, 0, 0, 0, 0, 0 };
        QTest::newRow("motor test")        << "motorTest"        << lng << 209 << 1 << QVector<float>{ 2, 0, 30, 5, 0, 2, 0 };
        QTest::newRow("reboot")            << "reboot"           << lng << 246 << 1 << QVector<float>{ 1, 0, 0, 0, 0, 0, 0 };
        QTest::newRow("reset")             << "reset"            << lng << 246 << 1 << QVector<float>{ 11, 0, 0, 0, 0, 0, 0 };
        QTest::newRow("flash bootloader")  << "flashBootloader"  << lng << 42650 << 1 << QVector<float>{ 0, 0, 0, 0, 290876, 0, 0 };
        QTest::newRow("accel calibration") << "calibrateAccel"   << lng << 241 << 1 << QVector<float>{ 0, 0, 0, 0, 1, 0, 0 };
        QTest::newRow("stop calibration")  << "stopCalibration"  << lng << 241 << 1 << QVector<float>{ 0, 0, 0, 0, 0, 0, 0 };
        QTest::newRow("yaw")               << "yaw"              << lng << 115 << 1 << QVector<float>{ 90, 25, 1, 0, 0, 0, 0 };
        QTest::newRow("engine start")      << "engineStart"      << lng << 223 << 25 << QVector<float>{ 1, 0, 0, 0, 0, 0, 0 };
        QTest::newRow("engine maintenance") << "engineRemainTime" << lng << 223 << 25 << QVector<float>{ 2, 100, 0, 0, 0, 0, 0 };
        QTest::newRow("engine lock time")  << "engineLockTime"   << lng << 223 << 26 << QVector<float>{ 3, 3600, 0, 0, 0, 0, 0 };
        QTest::newRow("hydrogen pack on")  << "hydrogenOn"       << lng << 31010 << 139 << QVector<float>{ 17, 1, 0, 0, 0, 0, 0 };
        QTest::newRow("user interface command") << "uiCommand"   << lng << 31000 << 1 << QVector<float>{ 1.5f, 2.5f, 0, 0, 0, 0, 0 };
    }

    void actionCommands()
    {
        QFETCH(QString, action);
        QFETCH(int, msgid);
        QFETCH(int, command);
        QFETCH(int, component);
        QFETCH(QVector<float>, params);

        // One vehicle serves every row; it refuses every command, so that no
        // row's command is still waiting (and refused as a duplicate) in the next.
        if (!_actionVehicle) {
            _actionVehicle = std::make_unique<Connected>();
            QVERIFY(_connect(*_actionVehicle));
            _actionVehicle->sim->setCommandAnswer(SimulatedVehicle::CommandAnswer::Refuse, 2 /* MAV_RESULT_DENIED */);
        }
        Connected& c = *_actionVehicle;
        QVERIFY(c.vehicle);
        c.sim->clearReceived();
        _perform(c.vehicle, action);
        const QList<mavlink_message_t> sent = _waitForMessages(c.sim.get(), static_cast<uint32_t>(msgid));
        QCOMPARE(sent.count(), 1);
        // The refusal has come back before the next row sends.
        QTRY_VERIFY(!c.vehicle->commandQueue()->isPending(component, command));

        int sentCommand = 0;
        int target = 0;
        float got[7] = {};
        if (msgid == MAVLINK_MSG_ID_COMMAND_LONG) {
            mavlink_command_long_t m;
            mavlink_msg_command_long_decode(&sent[0], &m);
            sentCommand = m.command;
            target = m.target_component;
            const float values[7] = { m.param1, m.param2, m.param3, m.param4, m.param5, m.param6, m.param7 };
            std::copy(values, values + 7, got);
        } else {
            mavlink_command_int_t m;
            mavlink_msg_command_int_decode(&sent[0], &m);
            sentCommand = m.command;
            target = m.target_component;
            QCOMPARE(int(m.frame), 0);
            const float values[7] = { m.param1, m.param2, m.param3, m.param4, float(m.x), float(m.y), m.z };
            std::copy(values, values + 7, got);
        }
        QCOMPARE(sentCommand, command);
        QCOMPARE(target, component);
        for (int i = 0; i < 7; i++) {
            QVERIFY2(sameFloat(got[i], params[i]), qPrintable(QStringLiteral("param%1: %2 != %3").arg(i + 1).arg(got[i]).arg(params[i])));
        }
    }

    void cleanupActionVehicle()
    {
        _actionVehicle.reset();
    }

    // The parameters of each calibration kind.
    void calibrationParams_data()
    {
        QTest::addColumn<int>("calType");
        QTest::addColumn<int>("param");   // 1-based, 0: all zero
        QTest::addColumn<float>("value");
        QTest::newRow("radio")             << int(Vehicle::CalRadio)            << 4 << 1.0f;
        QTest::newRow("gyro")              << int(Vehicle::CalGyro)             << 1 << 1.0f;
        QTest::newRow("compass")           << int(Vehicle::CalCompass)          << 2 << 1.0f;
        QTest::newRow("accel")             << int(Vehicle::CalAccel)            << 5 << 1.0f;
        QTest::newRow("level")             << int(Vehicle::CalLevel)            << 5 << 2.0f;
        QTest::newRow("esc")               << int(Vehicle::CalEsc)              << 7 << 1.0f;
        QTest::newRow("copy trims")        << int(Vehicle::CalCopyTrims)        << 4 << 2.0f;
        QTest::newRow("compass motor")     << int(Vehicle::CalCompassMotor)     << 6 << 1.0f;
        QTest::newRow("pressure airspeed") << int(Vehicle::CalPressureAirspeed) << 3 << 1.0f;
        QTest::newRow("preflight")         << int(Vehicle::CalPreflight)        << 3 << 1.0f;
        QTest::newRow("airspeed")          << int(Vehicle::CalAirspeed)         << 6 << 1.0f;
        QTest::newRow("pressure")          << int(Vehicle::CalPressure)         << 3 << 1.0f;
        QTest::newRow("unknown kind")      << 12                                << 0 << 0.0f;
    }

    void calibrationParams()
    {
        QFETCH(int, calType);
        QFETCH(int, param);
        QFETCH(float, value);
        const QVector<float> params = Vehicle::calibrationParams(calType);
        QCOMPARE(params.size(), 7);
        for (int i = 0; i < 7; i++) {
            QCOMPARE(params[i], i + 1 == param ? value : 0.0f);
        }
    }

    // MISSION_SET_CURRENT goes once to the component of the first heartbeat;
    // without a station position a return to the station sends nothing.
    void missionSequenceAndReturnToStation()
    {
        Connected c;
        QVERIFY(_connect(c));
        c.vehicle->guidedRTLToGCS(30);
        c.vehicle->setCurrentMissionSequence(5);
        const QList<mavlink_message_t> sent = _waitForMessages(c.sim.get(), MAVLINK_MSG_ID_MISSION_SET_CURRENT);
        QCOMPARE(sent.count(), 1);
        mavlink_mission_set_current_t current;
        mavlink_msg_mission_set_current_decode(&sent[0], &current);
        QCOMPARE(int(current.seq), 5);
        QCOMPARE(int(current.target_system), int(systemId));
        QCOMPARE(int(current.target_component), 1);
        QVERIFY(c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_INT).isEmpty());
    }

    // The hydrogen fuel-cell pack's values from message 500 of device 139;
    // other devices are not the pack's, a short payload reads zeros.
    void hydrogenPack()
    {
        Connected c;
        QVERIFY(_connect(c));
        QSignalSpy changes(c.vehicle.data(), &Vehicle::comp139InfoChanged);

        QByteArray other(48, '\0');
        other[4] = 25;
        QVERIFY(c.sim->send(c.sim->frame(deviceDataId, other)));

        QByteArray payload(48, '\0');
        auto put16 = [&payload](int offset, int value) { qToLittleEndian<quint16>(static_cast<quint16>(value), payload.data() + offset); };
        payload[4] = char(139);
        put16(5, 1000);    // fc voltage 100.0
        put16(7, 25);      // fc current 2.5
        put16(9, -123);    // temperature -12.3
        put16(13, 240);    // lipo voltage 24.0
        put16(15, -500);   // lipo current -50.0
        put16(21, 1234);   // fan 1 rpm, scaled
        put16(23, 1234);   // fan 2 rpm, as is
        put16(37, 7);      // error code
        QVERIFY(c.sim->send(c.sim->frame(deviceDataId, payload)));
        QTRY_COMPARE(changes.count(), 1);

        Vehicle* v = c.vehicle;
        QCOMPARE(v->property("comp109_fc_vol").toDouble(), 100.0);
        QCOMPARE(v->property("comp109_fc_current").toDouble(), 2.5);
        QCOMPARE(v->property("comp109_fc_temp1").toDouble(), -12.3);
        QCOMPARE(v->property("comp109_lipo_current").toDouble(), -50.0);
        QCOMPARE(v->property("comp109_fan1_rpm").toDouble(), 123.4);
        QCOMPARE(v->property("comp109_fan2_rpm").toDouble(), 1234.0);
        QCOMPARE(v->property("comp109_error").toDouble(), 7.0);
        QCOMPARE(v->property("fc_power").toDouble(), 250.0);
        QCOMPARE(v->property("lipo_power").toDouble(), 1200.0);

        // 20 bytes: the fans, pwm values and error read 0.
        QVERIFY(c.sim->send(c.sim->frame(deviceDataId, payload.left(20))));
        QTRY_COMPARE(changes.count(), 2);
        QCOMPARE(v->property("comp109_fc_vol").toDouble(), 100.0);
        QCOMPARE(v->property("comp109_fan2_rpm").toDouble(), 0.0);
        QCOMPARE(v->property("comp109_error").toDouble(), 0.0);
        QCOMPARE(v->property("comp109_h2_pressure").toDouble(), 0.0);
    }

    // Landing changes only while armed; the pre-arm text and flying follow their setters.
    void flyingLandingAndPrearmState()
    {
        Connected c;
        QVERIFY(_connect(c));
        QSignalSpy landing(c.vehicle.data(), &Vehicle::landingChanged);
        c.vehicle->_setLanding(true);
        QVERIFY(!c.vehicle->landing());
        QCOMPARE(landing.count(), 0);

        QSignalSpy flying(c.vehicle.data(), &Vehicle::flyingChanged);
        c.vehicle->_setFlying(true);
        c.vehicle->_setFlying(true);
        QCOMPARE(flying.count(), 1);

        c.vehicle->setPrearmError(QStringLiteral("PreArm: check"));
        QCOMPARE(c.vehicle->prearmError(), QStringLiteral("PreArm: check"));

        // A VTOL transition to the state the vehicle is in sends nothing.
        c.vehicle->setVtolInFwdFlight(false);
        QTest::qWait(100);
        QVERIFY(c.sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG).isEmpty());
    }
};

VNT_TEST_APP_MAIN(VehicleCommandsTest)

#include "VehicleCommandsTest.moc"
