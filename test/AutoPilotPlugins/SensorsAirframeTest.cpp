// The sensors and airframe setup pages against a simulated PX4-type vehicle:
// calibration commands, progress decoded from the vehicle's acknowledgements
// (only those meant for this station), the end of a calibration, the IMU
// masks; the airframe read from its parameters and Apply with echoed,
// refused and clamped values. Every page document loads without QML warnings.
#include "VntTestWaits.h"
#include "../Vehicle/VehicleTestFixture.h"

#include "AirframeComponentController.h"
#include "AutoPilotPlugin.h"
#include "Fact.h"
#include "ImuCalibrationFlags.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_sys_status.h"
#include "ParameterManager.h"
#include "PX4AirframeLoader.h"
#include "PX4RadioComponent.h"
#include "SensorsComponent.h"
#include "SensorsComponentController.h"
#include "SetupPageTestSupport.h"
#include "SimulatedParameterServer.h"
#include "VntQmlTestHelpers.h"
#include "VntTestApp.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cstring>

namespace {

// These are references, not copies, to the lists the QML test helpers fill, so calling clear()
// here empties the shared lists themselves.
QStringList& qmlWarnings = VntQmlTest::qmlWarnings();
QStringList& appMessages = VntQmlTest::appMessages();

// Matches by case-sensitive substring against the messages collected since init() last cleared the
// list, so a fragment of the wording is enough. An empty list gives false.
bool messageShown(const QString& text)
{
    for (const QString& message : qAsConst(appMessages)) {
        if (message.contains(text)) {
            return true;
        }
    }
    return false;
}

constexpr int kCalibrate  = MAV_CMD_PREFLIGHT_CALIBRATION;
constexpr int kCalibrating = 2;     // MAV_STATE_CALIBRATING
constexpr int kActive      = 4;     // MAV_STATE_ACTIVE

// Bit masks over the six sides in the order Down, UpsideDown, Left, Right, NoseDown, TailDown.
const char* const kSides[] = { "Down", "UpsideDown", "Left", "Right", "NoseDown", "TailDown" };

// Builds property names such as "orientationCalDownSideVisible" and sets bit i when the property
// for side i is true. QObject::property() returns an invalid variant for an unknown name, which
// reads as false, so a misspelt flag yields 0 instead of an error.
int sideMask(const QObject& controller, const char* flag)
{
    int mask = 0;
    for (int i = 0; i < 6; ++i) {
        const QByteArray name = QByteArray("orientationCal") + kSides[i] + "Side" + flag;
        if (controller.property(name.constData()).toBool()) {
            mask |= 1 << i;
        }
    }
    return mask;
}

// Each value is 1 shifted by the side's index in kSides: Left has index 2, so it is 4. Both orders
// must change together, or the expected masks no longer match what sideMask() builds. All is 1 + 2
// + 4 + 8 + 16 + 32 = 63.
enum SideBit { Down = 1, UpsideDown = 2, Left = 4, Right = 8, NoseDown = 16, TailDown = 32, All = 63 };

} // namespace

// The tests connect a simulated vehicle first and create the page controller afterwards, because
// the controllers take their starting state from the connected vehicle. As locals are destroyed in
// reverse order, the controller is also gone before that vehicle.
class SensorsAirframeTest : public QObject
{
    Q_OBJECT

private:
    using Connected = ConnectedVehicle;

    // Also waits until the airframe catalogue, which the first vehicle's
    // setup plugin starts reading, is there.
    static bool _connect(Connected& c, uint8_t systemId, int uavType = 10, float yawGain = 0.5f)
    {
        // The lambda fills the simulated parameter server before the controller under test exists.
        // If the connection fails, && skips the wait for the catalogue and the caller's QVERIFY
        // reports the failure at once.
        return c.connectWithParameters(systemId, [=](SimulatedParameterServer* server) {
            server->setInt(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
            server->setInt(QStringLiteral("MAV_SYS_ID"), MAV_PARAM_TYPE_INT32, systemId);
            server->setInt(QStringLiteral("AC_UAVType"), MAV_PARAM_TYPE_INT32, uavType);
            server->setFloat(QStringLiteral("AC_Yaw_b"), yawGain);
            // Sensor ids and rotations are registered with the value 0, so lookups by these names
            // find a parameter.
            for (const char* name : { "CAL_MAG0_ID", "CAL_MAG1_ID", "CAL_MAG2_ID", "CAL_GYRO0_ID", "CAL_ACC0_ID",
                                      "CAL_MAG0_ROT", "SENS_BOARD_ROT" }) {
                server->setInt(QString::fromLatin1(name), MAV_PARAM_TYPE_INT32, 0);
            }
        }) && QTest::qWaitFor([]() { return !AirframeCatalog::reading(); }, kVntWaitMs);
    }

    // Returns only once the station's vehicle object has taken over the status from the heartbeat.
    // Acknowledgements count only while the vehicle is calibrating, so progress sent before this
    // wait ends could be dropped. If the vehicle already has the wanted status, the wait ends at
    // once.
    static bool _setStatus(Connected& c, int status)
    {
        c.sim->setSystemStatus(static_cast<uint8_t>(status));
        c.sim->sendHeartbeat();
        return QTest::qWaitFor([&c, status]() { return c.vehicle->heartbeatSystemStatus() == status; }, kVntWaitMs);
    }

    // A calibration acknowledgement addressed to the station, from the autopilot.
    static void _sendProgress(Connected& c, uint8_t progress, uint32_t stepStates, int targetSystem = -1, uint8_t fromComponent = 0)
    {
        // -1 is replaced by this station's own system id. 0 is passed through unchanged and
        // addresses every station, which is why the default cannot be 0.
        const int target = targetSystem < 0 ? c.station.protocol->getSystemId() : targetSystem;
        // The step states travel in a signed 32-bit field. A value such as 0xFFFFFF05 becomes
        // negative there, but its bits are unchanged and the receiver can still split it into its
        // parts.
        c.sim->sendCommandAck(kCalibrate, MAV_RESULT_IN_PROGRESS, static_cast<uint8_t>(target), 190, fromComponent,
                              progress, static_cast<int32_t>(stepStates));
    }

    // The page's items the controller drives.
    struct PageItems {
        // Plain QQuickItems stand in for the real buttons, texts and bar. They declare no
        // "checked", "text" or "value" property, so a write through setProperty() creates a
        // dynamic one, which the tests read back by the same name.
        QQuickItem statusLog, progressBar, compass, gyro, accel, airspeed, level, cancel, orientations, helpText;

        void attach(SensorsComponentController& controller)
        {
            // The items are handed over by property name, just as a QML document would do it. The
            // variant must hold a QQuickItem pointer to fit the controller's property, hence
            // fromValue on the address.
            controller.setProperty("statusLog", QVariant::fromValue(&statusLog));
            controller.setProperty("progressBar", QVariant::fromValue(&progressBar));
            controller.setProperty("compassButton", QVariant::fromValue(&compass));
            controller.setProperty("gyroButton", QVariant::fromValue(&gyro));
            controller.setProperty("accelButton", QVariant::fromValue(&accel));
            controller.setProperty("airspeedButton", QVariant::fromValue(&airspeed));
            controller.setProperty("levelButton", QVariant::fromValue(&level));
            controller.setProperty("cancelButton", QVariant::fromValue(&cancel));
            controller.setProperty("setOrientationsButton", QVariant::fromValue(&orientations));
            controller.setProperty("orientationCalAreaHelpText", QVariant::fromValue(&helpText));
            // Gives the bar a numeric "value" before the controller writes to it.
            progressBar.setProperty("value", 0.0);
        }

        // True only if all six start buttons are enabled, so a negated check proves no more than
        // that at least one is disabled. The cancel button is left out because it is enabled in
        // the opposite state, while a calibration runs.
        bool calibrateButtonsEnabled() const
        {
            return compass.isEnabled() && gyro.isEnabled() && accel.isEnabled() && airspeed.isEnabled()
                && level.isEnabled() && orientations.isEnabled();
        }
    };

    // Decodes the COMMAND_LONG messages the simulator has received and keeps the calibration ones
    // in order of arrival. Tests call clearReceived() first, so that commands from the connection
    // phase are not counted.
    static QList<mavlink_command_long_t> _calibrationCommands(SimulatedVehicle* sim)
    {
        QList<mavlink_command_long_t> commands;
        for (const mavlink_message_t& message : sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            if (command.command == kCalibrate) {
                commands.append(command);
            }
        }
        return commands;
    }

    // The page documents expect an object under the name vehicleComponent. The caller owns the
    // returned page and keeps the component alive longer than the page.
    static QObject* _createPage(const QString& url, QObject* vehicleComponent)
    {
        return SetupPageTestSupport::createPage(url, { { QStringLiteral("vehicleComponent"), QVariant::fromValue(vehicleComponent) } });
    }

    // Counts write requests the vehicle received for this parameter since the connection was made.
    // A request counts even if it is refused or never echoed: airframeApply() expects 1 in those
    // cases too.
    static int _setRequests(Connected& c, const char* name)
    {
        return c.server->setRequests(QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        // Signals that carry a mavlink_message_t can be queued or recorded by a QSignalSpy only if
        // the type is registered, so this comes before any vehicle connects.
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        VntTestApp::captureConsole();
        VntTestApp::startUserInterface();
        QVERIFY(VntTestApp::mainWindow());
        VntQmlTest::startCollecting();
        // The vendor's vehicle-setting controller follows every calibration
        // too, with its own outcome messages; these tests watch this page's.
        QObject* vendorSettings = nullptr;
        // The controller is looked up by its class name among the toolbox's children, which needs
        // no header for its type. The QVERIFY after the loop makes a renamed class fail here,
        // instead of letting its messages slip into later tests.
        for (QObject* tool : vntApp()->toolbox()->children()) {
            if (QLatin1String(tool->metaObject()->className()) == QLatin1String("MorvikVehicleSettingController")) {
                vendorSettings = tool;
            }
        }
        QVERIFY(vendorSettings);
        // Cuts each connection from the vehicle manager to that controller. It has to happen
        // before the first vehicle connects, as the controller would otherwise already follow it.
        // The connections are not restored, so this holds for the whole run.
        QObject::disconnect(vntApp()->toolbox()->multiVehicleManager(), nullptr, vendorSettings, nullptr);
    }

    void cleanupTestCase()
    {
        VntQmlTest::stopCollecting();
        VntTestApp::releaseConsole();
    }

    void init()
    {
        // QTest calls init() before each test function and each data row, so messageShown() sees
        // only the messages of the current row. qmlWarnings is not cleared here; the page tests do
        // that themselves.
        appMessages.clear();
    }

    //-------------------------------------------------------------------------
    // Sensor calibration

    // Each start is one command sent at once and never repeated.
    void calibrationCommands()
    {
        Connected c;
        QVERIFY(_connect(c, 51));
        SensorsComponentController controller;
        c.sim->clearReceived();

        using Start = void (SensorsComponentController::*)();
        // param is a zero-based index, so 4 means param5. Accelerometer and level calibration
        // share param5 and differ only in its value, 1 against 2.
        const struct { Start start; int param; float value; } starts[] = {
            { &SensorsComponentController::calibrateGyro,     0, 1 },
            { &SensorsComponentController::calibrateCompass,  1, 1 },
            { &SensorsComponentController::calibrateAccel,    4, 1 },
            { &SensorsComponentController::calibrateLevel,    4, 2 },
            { &SensorsComponentController::calibrateAirspeed, 5, 1 },
        };
        for (const auto& start : starts) {
            (controller.*start.start)();
        }
        // The first wait ends as soon as five commands are there. It cannot notice a sixth, so the
        // count is taken again after the long pause.
        QTRY_COMPARE(_calibrationCommands(c.sim.get()).count(), 5);
        // Longer than the command queue's retry time: still one command each.
        QTest::qWait(3500);
        const QList<mavlink_command_long_t> commands = _calibrationCommands(c.sim.get());
        QCOMPARE(commands.count(), 5);
        // Pairs command i with start i, which relies on the commands arriving in the order of the
        // calls.
        for (int i = 0; i < 5; ++i) {
            const float params[7] = { commands[i].param1, commands[i].param2, commands[i].param3, commands[i].param4,
                                      commands[i].param5, commands[i].param6, commands[i].param7 };
            for (int p = 0; p < 7; ++p) {
                // Exactly one parameter may be set. For the compass, p = 1 must be 1 and the other
                // six 0, since a second non-zero parameter would ask for another calibration as
                // well.
                QCOMPARE(params[p], p == starts[i].param ? starts[i].value : 0.0f);
            }
            QCOMPARE(int(commands[i].target_component), 1);
            // MAVLink numbers repeated transmissions of a command from 1, so 0 marks a first
            // transmission.
            QCOMPARE(int(commands[i].confirmation), 0);
        }
    }

    void cancelAndOpenWhileCalibrating()
    {
        Connected c;
        QVERIFY(_connect(c, 52));
        // The simulated vehicle answers the command, so the cancel in the block below is
        // acknowledged and not left waiting for a reply.
        c.sim->setCommandAnswer(kCalibrate, SimulatedVehicle::CommandAnswer::Accept);
        {
            SensorsComponentController controller;
            PageItems items;
            items.attach(controller);
            QSignalSpy waiting(&controller, &SensorsComponentController::waitingForCancelChanged);
            c.sim->clearReceived();
            controller.cancelCalibration();
            // Read straight after the call without running the event loop: the flag and the
            // disabled cancel button must be set by cancelCalibration() itself, not by the
            // vehicle's answer.
            QVERIFY(controller.property("waitingForCancel").toBool());
            QCOMPARE(waiting.count(), 1);
            QVERIFY(!items.cancel.isEnabled());
            QTRY_COMPARE(_calibrationCommands(c.sim.get()).count(), 1);
            const mavlink_command_long_t stop = _calibrationCommands(c.sim.get()).first();
            // Stopping uses the same command as starting, but with each parameter at 0. The sum
            // checks the seven values in one comparison.
            QCOMPARE(stop.param1 + stop.param2 + stop.param3 + stop.param4 + stop.param5 + stop.param6 + stop.param7, 0.0f);
        }

        // A page opened while the vehicle still calibrates cancels that calibration.
        QVERIFY(_setStatus(c, kCalibrating));
        // The list is emptied before the controller is created, because its constructor is what
        // triggers the command. The first controller is already destroyed at the end of the block
        // above, so the single command counted below comes from the new one.
        c.sim->clearReceived();
        SensorsComponentController controller;
        QTRY_COMPARE(_calibrationCommands(c.sim.get()).count(), 1);
        QCOMPARE(_calibrationCommands(c.sim.get()).first().param1, 0.0f);
    }

    void progressDecoding_data()
    {
        // The low byte of stepStates is the calibration kind: 1 gyroscope, 2 compass, 5
        // accelerometer, 9 level. The 24 bits above it hold six four-bit step states. QTest checks
        // the type of each value against its column, hence the u suffixes and the int() around
        // single SideBit values.
        QTest::addColumn<uint>("stepStates");
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("done");      // among the visible sides
        QTest::addColumn<int>("inProgress");
        QTest::addColumn<int>("rotate");
        QTest::addColumn<QString>("checkedButton");

        // Gyroscope and level use one side only. Down is shown as in progress although the step
        // states are 0, so for these kinds the display follows from the kind alone.
        QTest::newRow("gyroscope") << 0x00000001u << 40 << int(Down) << 0 << int(Down) << 0 << "gyro";
        QTest::newRow("level") << 0x00000009u << 10 << int(Down) << 0 << int(Down) << 0 << "level";
        // From the top, the digits are F, 1, F, 0, 0, 0 and then kind 05. F means done and 1 in
        // progress, which gives two finished sides and one running. The three zeros are sides not
        // yet started: visible, but neither done nor in progress.
        QTest::newRow("accel: upside down, left done; down in progress")
            << 0xF1F00005u << 30 << int(All) << int(UpsideDown | Left) << int(Down) << 0 << "accel";
        QTest::newRow("accel: all done") << 0xFFFFFF05u << 100 << int(All) << int(All) << 0 << 0 << "accel";
        // The digits E, 1, 2, 3, 4 and 5 must all count as in progress. This covers both ends of
        // the range between 0, not started, and F, done.
        QTest::newRow("accel: all in progress") << 0xE1234505u << 50 << int(All) << 0 << int(All) << 0 << "accel";
        // The compass shows only Down and NoseDown, and both ask for a rotation whatever their
        // state. Its six step states are not one per side, so the accelerometer's reading of the
        // digits does not carry over.
        QTest::newRow("compass: both done") << 0xFFF00002u << 90 << int(Down | NoseDown) << int(Down | NoseDown) << 0
                                            << int(Down | NoseDown) << "compass";
        QTest::newRow("compass: down running, nose started") << 0x00010102u << 20 << int(Down | NoseDown) << 0
                                                             << int(Down | NoseDown) << int(Down | NoseDown) << "compass";
        // A single F step does not finish a side. With no other step running, Down is neither done
        // nor in progress.
        QTest::newRow("compass: down half done") << 0x00F00002u << 20 << int(Down | NoseDown) << 0 << 0
                                                 << int(Down | NoseDown) << "compass";
    }

    void progressDecoding()
    {
        QFETCH(uint, stepStates);
        QFETCH(int, progress);
        QFETCH(int, visible);
        QFETCH(int, done);
        QFETCH(int, inProgress);
        QFETCH(int, rotate);
        QFETCH(QString, checkedButton);

        Connected c;
        QVERIFY(_connect(c, 53));
        SensorsComponentController controller;
        PageItems items;
        items.attach(controller);
        // The status has to be calibrating before the progress is sent, because the controller
        // ignores acknowledgements at any other time.
        QVERIFY(_setStatus(c, kCalibrating));

        const int kind = int(stepStates & 0xFF);
        _sendProgress(c, static_cast<uint8_t>(progress), stepStates);
        // The kind is -1 until an acknowledgement is accepted, so this wait shows it has been
        // handled. The checks that follow do not wait, so the controller must update the sides,
        // bar and text in the same step.
        QTRY_COMPARE(controller.currentKind(), kind);

        QCOMPARE(sideMask(controller, "Visible"), visible);
        // Sides that are not shown can read as done: after a gyroscope acknowledgement, Done is
        // 62, which is every side but Down. Masking with the visible sides leaves what the user
        // sees.
        QCOMPARE(sideMask(controller, "Done") & visible, done);
        QCOMPARE(sideMask(controller, "InProgress"), inProgress);
        QCOMPARE(sideMask(controller, "Rotate"), rotate);
        QVERIFY(controller.property("showOrientationCalArea").toBool());
        QCOMPARE(items.progressBar.property("value").toDouble(), progress / 100.0);
        // Both sides of the comparison use instructionText(), so this checks that the text for
        // this kind reaches the item, not how it is worded.
        QCOMPARE(items.helpText.property("text").toString(), SensorsComponentController::instructionText(kind));
        const QMap<QString, QQuickItem*> buttons = {
            { "gyro", &items.gyro }, { "level", &items.level }, { "accel", &items.accel }, { "compass", &items.compass },
        };
        // Exactly one of the four buttons may be checked, so the loop also fails if a second one
        // is.
        for (auto it = buttons.cbegin(); it != buttons.cend(); ++it) {
            QCOMPARE(it.value()->property("checked").toBool(), it.key() == checkedButton);
        }
        QVERIFY(!items.calibrateButtonsEnabled());
        QVERIFY(items.cancel.isEnabled());
    }

    // Only acknowledgements from the autopilot that are meant for this station
    // (or for every station) drive the page, and only while it calibrates.
    void acknowledgementsFiltered_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("target");        // -1: this station
        QTest::addColumn<int>("component");     // 0: the autopilot
        QTest::addColumn<uint>("stepStates");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("for this station") << kCalibrating << -1 << 0 << 0x5u << true;
        QTest::newRow("for every station") << kCalibrating << 0 << 0 << 0x5u << true;
        QTest::newRow("for another station") << kCalibrating << 77 << 0 << 0x5u << false;
        QTest::newRow("from another component") << kCalibrating << -1 << 154 << 0x5u << false;
        QTest::newRow("not calibrating") << kActive << -1 << 0 << 0x5u << false;
        // 0xF00 has a step state set but a low byte of 0, so it names no calibration kind and must
        // be dropped even though sender, target and status are right.
        QTest::newRow("kind 0") << kCalibrating << -1 << 0 << 0xF00u << false;
    }

    void acknowledgementsFiltered()
    {
        QFETCH(int, status);
        QFETCH(int, target);
        QFETCH(int, component);
        QFETCH(uint, stepStates);
        QFETCH(bool, accepted);

        Connected c;
        QVERIFY(_connect(c, 54));
        // Makes component 154 known to the simulator, so that one row can send its acknowledgement
        // from there.
        c.sim->addComponent(154);
        SensorsComponentController controller;
        PageItems items;
        items.attach(controller);
        // Every new kind shown starts with a reset of the sides.
        QSignalSpy resets(&controller, &SensorsComponentController::orientationCalSidesRotateChanged);
        QVERIFY(_setStatus(c, status));

        // The row's acknowledgement goes out first and the gyroscope one second on the same link.
        // Once the second shows, the first has been either accepted or dropped, so no fixed delay
        // is needed.
        _sendProgress(c, 40, stepStates, target, static_cast<uint8_t>(component));
        // A later gyroscope acknowledgement shows the first one has been handled.
        _sendProgress(c, 7, 0x1u);
        if (status == kCalibrating) {
            QTRY_COMPARE(controller.currentKind(), 1);
            // An accepted first acknowledgement resets the sides for the accelerometer and then
            // again for the gyroscope, which makes 2. If it was dropped, only the gyroscope's
            // reset remains.
            QCOMPARE(resets.count(), accepted ? 2 : 1);
            QVERIFY(!items.accel.property("checked").toBool());
        } else {
            // Outside a calibration the gyroscope acknowledgement is ignored too. No event marks
            // the end of handling, so a fixed pause is the only choice.
            QTest::qWait(300);
            QCOMPARE(controller.currentKind(), -1);
            QCOMPARE(resets.count(), 0);
            QVERIFY(items.calibrateButtonsEnabled());
        }
    }

    void calibrationEnds_data()
    {
        QTest::addColumn<int>("lastProgress");
        QTest::addColumn<bool>("success");

        // Both rows report each side as done in the last acknowledgement and differ only in the
        // percentage. Success therefore depends on having reached 100, not on the sides.
        QTest::newRow("done") << 100 << true;
        QTest::newRow("stopped at 80") << 80 << false;
    }

    void calibrationEnds()
    {
        QFETCH(int, lastProgress);
        QFETCH(bool, success);

        Connected c;
        QVERIFY(_connect(c, 55));
        SensorsComponentController controller;
        PageItems items;
        items.attach(controller);
        QSignalSpy reset(&controller, &SensorsComponentController::resetStatusTextArea);
        QVERIFY(_setStatus(c, kCalibrating));

        _sendProgress(c, 20, 0x01000005u);
        _sendProgress(c, static_cast<uint8_t>(lastProgress), 0xFFFFFF05u);
        QTRY_COMPARE(controller.progress(), lastProgress);
        // Waits past the controller's timer without sending anything. The kind must still be 5
        // afterwards: silence does not end a calibration, only the change of status below does.
        QTest::qWait(SensorsComponentController::staticTimerMsecs + 200);
        QCOMPARE(controller.currentKind(), 5);

        QVERIFY(_setStatus(c, kActive));
        QTRY_COMPARE_WITH_TIMEOUT(controller.currentKind(), -1, kVntWaitMs);
        QCOMPARE(reset.count(), 1);
        QVERIFY(items.calibrateButtonsEnabled());
        QVERIFY(!items.cancel.isEnabled());
        // On success the bar stays full. After stopping at 80 it goes back to 0.0 and does not
        // stay at 0.8.
        QCOMPARE(items.progressBar.property("value").toDouble(), success ? 1.0 : 0.0);
        // Compared as a truth value, so a failed run may show any text except this one.
        QCOMPARE(items.helpText.property("text").toString() == QLatin1String("Calibration complete"), success);
        QCOMPARE(controller.property("showOrientationCalArea").toBool(), success);
        // The first letter is left out so that the search finds both "Calibration" and
        // "calibration".
        QVERIFY(!messageShown(QStringLiteral("alibration")));
    }

    // A new kind starts over: sides of the last calibration are not carried over.
    void newKindResetsSides()
    {
        Connected c;
        QVERIFY(_connect(c, 56));
        SensorsComponentController controller;
        PageItems items;
        items.attach(controller);
        QVERIFY(_setStatus(c, kCalibrating));

        // The digits alternate between 1 and F, which leaves three sides in progress and three
        // done. The next kind thus finds both flags set and has to clear them.
        _sendProgress(c, 50, 0x1F1F1F05u);
        QTRY_COMPARE(controller.currentKind(), 5);
        QVERIFY(items.accel.property("checked").toBool());
        QVERIFY(sideMask(controller, "InProgress") != 0);

        _sendProgress(c, 10, 0x00000001u);
        QTRY_COMPARE(controller.currentKind(), 1);
        QVERIFY(!items.accel.property("checked").toBool());
        QVERIFY(items.gyro.property("checked").toBool());
        QCOMPARE(sideMask(controller, "InProgress"), int(Down));
        // The five sides the gyroscope does not use read as done: 63 without bit 1 is 62.
        // Leftovers from the accelerometer would show up as a different mask here or in the line
        // above.
        QCOMPARE(sideMask(controller, "Done"), All & ~Down);
        QCOMPARE(items.progressBar.property("value").toDouble(), 0.1);
    }

    void imuMasks_data()
    {
        QTest::addColumn<uint>("present");
        QTest::addColumn<uint>("available");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("magPresent");
        QTest::addColumn<bool>("magCalibrated");

        // Each sensor group has four bits, one per unit, with the compasses in bits 8 to 11. A
        // unit is calibrated when its present bit is also set in available.
        QTest::newRow("one of each, calibrated") << 0x0111u << 0x0111u << true << true << true;
        // The compass bits are 3 in present and 1 in available. The remaining 2 is the second
        // compass without calibration, so the compass group and the whole setup are incomplete.
        QTest::newRow("second compass not calibrated") << 0x0311u << 0x0111u << false << true << false;
        // With no compass there is nothing left to calibrate, so magCalibrated is true. Setup is
        // still incomplete, because it needs at least one compass present.
        QTest::newRow("no compass") << 0x0011u << 0x0011u << false << false << true;
        QTest::newRow("available but absent does not count") << 0x0111u << 0x0FFFu << true << true << true;
        QTest::newRow("upper bits ignored") << 0xF111u << 0x0111u << true << true << true;
    }

    void imuMasks()
    {
        QFETCH(uint, present);
        QFETCH(uint, available);
        QFETCH(bool, complete);
        QFETCH(bool, magPresent);
        QFETCH(bool, magCalibrated);

        // Checks the mask rule on its own first, so a wrong rule fails before a vehicle is
        // involved.
        QCOMPARE(ImuCalibrationFlags::setupComplete(present, available), complete);

        Connected c;
        QVERIFY(_connect(c, 57));
        SensorsComponent component(c.vehicle, nullptr);
        SensorsComponentController controller;
        QSignalSpy setup(&component, &VehicleComponent::setupCompleteChanged);
        QSignalSpy flags(&controller, &SensorsComponentController::imuFlagsChanged);
        // Emits the vehicle's signal directly and so bypasses the decoding of SYS_STATUS, which
        // controllerStartsFromVehicleFlags() covers. The receivers run during the emit, so the
        // checks below need no wait.
        emit c.vehicle->imuFlagsUpdated(present, available);
        QCOMPARE(component.setupComplete(), complete);
        QCOMPARE(setup.count(), 1);
        QCOMPARE(flags.count(), 1);
        QCOMPARE(controller.magPresent(), magPresent);
        QCOMPARE(controller.magCalCompleted(), magCalibrated);
        QVERIFY(controller.accelPresent() && controller.gyroPresent());
        // Every update is announced, changed or not.
        emit c.vehicle->imuFlagsUpdated(present, available);
        QCOMPARE(setup.count(), 2);
    }

    // A page opened after the vehicle reported its IMU flags shows them at
    // once, without waiting for the next SYS_STATUS.
    void controllerStartsFromVehicleFlags()
    {
        Connected c;
        QVERIFY(_connect(c, 58));
        mavlink_sys_status_t status {};
        // IMU_Cflags carries the present mask and IMU_Aflags the available one. These values
        // report a second compass, bit 9, that is not calibrated.
        status.IMU_Cflags = 0x0311;
        status.IMU_Aflags = 0x0111;
        QVERIFY(c.deliver(MAVLINK_MSG_ID_SYS_STATUS, payloadOf(status)));
        // Makes sure the vehicle has stored the flags before the controller is created; otherwise
        // the checks below would not show where it got them from.
        QCOMPARE(c.vehicle->imuCflags(), 0x0311u);

        SensorsComponentController controller;
        QVERIFY(controller.accelPresent() && controller.gyroPresent() && controller.magPresent());
        QVERIFY(controller.accelCalCompleted() && controller.gyroCalCompleted());
        QVERIFY(!controller.magCalCompleted());
    }

    // Without an airframe the radio page waits for it, unless the vehicle
    // takes its RC over MAVLink (COM_RC_IN_MODE 1); sensors always wait.
    void radioPrerequisite_data()
    {
        QTest::addColumn<int>("rcInMode");
        QTest::addColumn<QString>("radioPrerequisite");
        QTest::newRow("RC receiver") << 0 << QStringLiteral("Airframe");
        QTest::newRow("RC over MAVLink") << 1 << QString();
    }

    void radioPrerequisite()
    {
        QFETCH(int, rcInMode);
        Connected c;
        // _connect() always sets an autostart id, so this test fills the server itself. With both
        // SYS_AUTOSTART and AC_UAVType at 0, the vehicle counts as having no airframe.
        QVERIFY(c.connectWithParameters(59, [rcInMode](SimulatedParameterServer* server) {
            server->setInt(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 0);
            server->setInt(QStringLiteral("AC_UAVType"), MAV_PARAM_TYPE_INT32, 0);
            server->setInt(QStringLiteral("COM_RC_IN_MODE"), MAV_PARAM_TYPE_INT32, rcInMode);
        }));
        AutoPilotPlugin* plugin = c.vehicle->autopilot();
        QVERIFY(plugin);
        VehicleComponent* radio = nullptr;
        VehicleComponent* sensors = nullptr;
        // Takes the plugin's own component objects and tells them apart by type, so the test does
        // not depend on their order or titles.
        for (const QVariant& entry : plugin->vehicleComponents()) {
            auto* page = entry.value<VehicleComponent*>();
            if (qobject_cast<PX4RadioComponent*>(page)) {
                radio = page;
            } else if (qobject_cast<SensorsComponent*>(page)) {
                sensors = page;
            }
        }
        QVERIFY(radio && sensors);
        // QTEST compares with the data column of that name directly, without a QFETCH.
        QTEST(plugin->prerequisiteSetup(radio), "radioPrerequisite");
        QCOMPARE(plugin->prerequisiteSetup(sensors), QStringLiteral("Airframe"));
    }

    //-------------------------------------------------------------------------
    // Airframe

    void airframeRead_data()
    {
        QTest::addColumn<int>("uavType");
        QTest::addColumn<float>("yawGain");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("custom");

        // The sign of the yaw gain picks the variant: negative means reversed, index 1; zero or
        // positive means normal, index 0.
        QTest::newRow("quad x") << 10 << 0.5f << "QuadRotorX" << "QuadRotorX" << 0 << false;
        QTest::newRow("quad x reversed") << 10 << -0.5f << "QuadRotorX" << "QuadRotorX-Reversed" << 1 << false;
        QTest::newRow("gain 0 is normal") << 10 << 0.0f << "QuadRotorX" << "QuadRotorX" << 0 << false;
        // The type is known but has no entry for index 1, so the name stays empty and the custom
        // panel is shown.
        QTest::newRow("helicopter reversed: no such variant") << 100 << -0.5f << "Helicopter" << "" << 1 << true;
        // 0 means that no airframe was chosen and does not open the custom panel, whereas an id
        // missing from the catalogue does, as the next row shows.
        QTest::newRow("not set") << 0 << 0.5f << "" << "" << 0 << false;
        QTest::newRow("unknown id") << 4242 << 0.5f << "" << "" << 0 << true;
    }

    void airframeRead()
    {
        QFETCH(int, uavType);
        QFETCH(float, yawGain);
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(bool, custom);

        Connected c;
        QVERIFY(_connect(c, 61, uavType, yawGain));
        AirframeComponentController controller;
        QCOMPARE(controller.autostartId(), uavType);
        QCOMPARE(controller.currentAirframeType(), type);
        QCOMPARE(controller.currentVehicleName(), name);
        QCOMPARE(controller.currentVehicleIndex(), index);
        QCOMPARE(controller.showCustomConfigPanel(), custom);
        QVERIFY(!controller.airframeTypes().isEmpty());
    }

    void airframeApply_data()
    {
        QTest::addColumn<int>("startType");
        QTest::addColumn<float>("startGain");
        QTest::addColumn<int>("newType");
        QTest::addColumn<int>("newIndex");
        QTest::addColumn<QString>("fault");     // "", "refuse", "clamp", "silent"
        QTest::addColumn<float>("writtenGain");
        QTest::addColumn<bool>("success");

        // Apply keeps the size of the gain and sets only its sign from the chosen index: 0.4 with
        // index 1 is written as -0.4.
        QTest::newRow("to reversed") << 10 << 0.4f << 11 << 1 << "" << -0.4f << true;
        QTest::newRow("to normal") << 11 << -0.4f << 10 << 0 << "" << 0.4f << true;
        // Applying the current airframe again still writes both parameters and counts as a
        // success.
        QTest::newRow("same again") << 10 << 0.4f << 10 << 0 << "" << 0.4f << true;
        QTest::newRow("type refused") << 10 << 0.4f << 11 << 0 << "refuse" << 0.4f << false;
        // The vehicle turns the requested -0.4 into 0.0 and echoes that. The echo differs from
        // what was asked, so the change counts as failed although it was answered.
        QTest::newRow("gain clamped") << 10 << 0.4f << 10 << 1 << "clamp" << -0.4f << false;
        QTest::newRow("not echoed") << 10 << 0.4f << 11 << 0 << "silent" << 0.4f << false;
    }

    void airframeApply()
    {
        QFETCH(int, startType);
        QFETCH(float, startGain);
        QFETCH(int, newType);
        QFETCH(int, newIndex);
        QFETCH(QString, fault);
        QFETCH(float, writtenGain);
        QFETCH(bool, success);

        Connected c;
        QVERIFY(_connect(c, 62, startType, startGain));
        // The fault is installed before the controller writes anything, so it already applies to
        // the first request.
        if (fault == QLatin1String("refuse")) {
            c.server->setRefusedNames({ QStringLiteral("AC_UAVType") });
        } else if (fault == QLatin1String("clamp")) {
            // A vehicle that keeps the gain within 0 .. 1.
            c.server->setWriteFilter([](SimulatedParameterServer::Parameter& parameter) {
                if (parameter.name == QLatin1String("AC_Yaw_b")) {
                    float value;
                    // The parameter's value is held as raw bytes. memcpy moves it into a float and
                    // back without assuming alignment or breaking the aliasing rules.
                    std::memcpy(&value, parameter.bytes, 4);
                    value = qBound(0.0f, value, 1.0f);
                    std::memcpy(parameter.bytes, &value, 4);
                }
            });
        } else if (fault == QLatin1String("silent")) {
            c.server->setEchoWrites(false);
        }

        AirframeComponentController controller;
        QSignalSpy nameChanged(&controller, &AirframeComponentController::currentVehicleNameChanged);
        const QString oldName = controller.currentVehicleName();
        controller.setAutostartId(newType);
        controller.setCurrentVehicleIndex(newIndex);
        controller.changeAutostart();
        // The change is pending as soon as changeAutostart() returns, before any echo can have
        // been processed.
        QVERIFY(controller.changePending());

        // Both parameters are requested exactly once in every row, also when the type is going to
        // be refused.
        QTRY_COMPARE(_setRequests(c, "AC_UAVType"), 1);
        QTRY_COMPARE(_setRequests(c, "AC_Yaw_b"), 1);
        Fact* gain = c.vehicle->parameterManager()->getParameter(-1, QStringLiteral("AC_Yaw_b"));
        // Waits for the confirmation window to close. QTRY_VERIFY gives up after five seconds by
        // default, so the window has to stay shorter than that.
        QTRY_VERIFY(!controller.changePending());
        if (!success) {
            QTRY_VERIFY(messageShown(QStringLiteral("airframe modify failed")));
            // After a failure the page must still name the airframe the vehicle had before, not
            // the one that was selected.
            QCOMPARE(controller.currentVehicleName(), oldName);
        } else {
            QVERIFY(!messageShown(QStringLiteral("airframe modify failed")));
            QCOMPARE(gain->rawValue().toFloat(), writtenGain);
            QCOMPARE(controller.autostartId(), newType);
            QCOMPARE(controller.currentVehicleIndex(), newIndex);
            const QString expected = newType == 10 ? QStringLiteral("QuadRotorX") : QStringLiteral("HexaRotorX");
            QCOMPARE(controller.currentVehicleName(), newIndex ? expected + QStringLiteral("-Reversed") : expected);
            // Once when both echoes arrived, once when the window closed.
            QCOMPARE(nameChanged.count(), 2);
        }
    }

    // A second Apply inside the confirmation window is not written and does not
    // take the first one's echoes or timer.
    void airframeSecondApplyIgnored()
    {
        Connected c;
        QVERIFY(_connect(c, 63, 10, 0.4f));
        AirframeComponentController controller;
        controller.setAutostartId(11);
        controller.setCurrentVehicleIndex(0);
        controller.changeAutostart();
        // No event loop runs between the two Apply calls, so the second one is certain to fall
        // inside the first one's window.
        controller.setAutostartId(16);
        controller.changeAutostart();
        QTRY_VERIFY(!controller.changePending());
        QCOMPARE(_setRequests(c, "AC_UAVType"), 1);
        // HexaRotorX belongs to type 11, the first choice. Type 16 would have given HexaRotor+.
        QCOMPARE(controller.currentVehicleName(), QStringLiteral("HexaRotorX"));
        QVERIFY(!messageShown(QStringLiteral("airframe modify failed")));

        // After the window a new change goes through.
        controller.setAutostartId(16);
        controller.changeAutostart();
        // The server counts from the connection on, so 2 stands for the first Apply plus this one.
        QTRY_COMPARE(_setRequests(c, "AC_UAVType"), 2);
        QTRY_VERIFY(!controller.changePending());
        QCOMPARE(controller.currentVehicleName(), QStringLiteral("HexaRotor+"));
    }

    void airframeReversedWithZeroGain()
    {
        Connected c;
        // Reversed is stored only as the sign of the gain. A gain of 0 has no sign to flip and
        // would read back as normal, so the controller must refuse before it writes.
        QVERIFY(_connect(c, 64, 10, 0.0f));
        AirframeComponentController controller;
        controller.setAutostartId(10);
        controller.setCurrentVehicleIndex(1);
        controller.changeAutostart();
        QVERIFY(!controller.changePending());
        QTRY_VERIFY(messageShown(QStringLiteral("cannot be set while the yaw gain")));
        // Leaves time for a write request to arrive, since a count of 0 taken at once would prove
        // nothing.
        QTest::qWait(300);
        QCOMPARE(_setRequests(c, "AC_UAVType"), 0);
        QCOMPARE(_setRequests(c, "AC_Yaw_b"), 0);
    }

    void airframeRefusedWithTwoVehicles()
    {
        Connected c;
        QVERIFY(_connect(c, 65));
        auto second = StationFixture::simulatedVehicle(c.link, 66);
        QVERIFY(second);
        // The station has to register the second vehicle before the change is tried, otherwise it
        // would still see a single one and go ahead.
        QVERIFY(c.station.hear(second.get()));
        AirframeComponentController controller;
        controller.setAutostartId(11);
        controller.changeAutostart();
        QVERIFY(!controller.changePending());
        QTRY_VERIFY(messageShown(QStringLiteral("You cannot change airframe configuration while connected to multiple vehicles.")));
        QTest::qWait(300);
        QCOMPARE(_setRequests(c, "AC_UAVType"), 0);
    }

    //-------------------------------------------------------------------------
    // Page documents

    void pagesLoad_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("sensors") << "qrc:/qml/SensorsComponent.qml";
        QTest::newRow("sensors summary") << "qrc:/qml/SensorsComponentSummary.qml";
        QTest::newRow("sensors summary fixed wing") << "qrc:/qml/SensorsComponentSummaryFixedWing.qml";
        QTest::newRow("airframe") << "qrc:/qml/AirframeComponent.qml";
        QTest::newRow("airframe summary") << "qrc:/qml/AirframeComponentSummary.qml";
    }

    void pagesLoad()
    {
        QFETCH(QString, url);
        Connected c;
        QVERIFY(_connect(c, 70));
        SensorsComponent component(c.vehicle, nullptr);
        // Cleared right before the page is created, so only warnings from this document count and
        // none from the connection or an earlier row.
        qmlWarnings.clear();
        // Declared after the component, so the page is destroyed first and its bindings never
        // outlive the object they refer to.
        std::unique_ptr<QObject> page(_createPage(url, &component));
        QVERIFY(page);
        // Lets the event loop run, so that warnings from work the document defers are collected
        // too.
        QTest::qWait(100);
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    }

    // The sensors page follows a calibration the vehicle reports.
    void sensorsPageFollowsCalibration()
    {
        Connected c;
        QVERIFY(_connect(c, 71));
        SensorsComponent component(c.vehicle, nullptr);
        qmlWarnings.clear();
        std::unique_ptr<QObject> page(_createPage(QStringLiteral("qrc:/qml/SensorsComponent.qml"), &component));
        QVERIFY(page);
        // The document creates its own controller, so the test searches for it among the page's
        // children instead of making one.
        auto* controller = page->findChild<SensorsComponentController*>();
        QVERIFY(controller);
        QVERIFY(_setStatus(c, kCalibrating));
        _sendProgress(c, 50, 0xF1000005u);
        QTRY_COMPARE(controller->currentKind(), 5);
        QVERIFY(controller->property("showOrientationCalArea").toBool());
        QVERIFY(_setStatus(c, kActive));
        QTRY_COMPARE_WITH_TIMEOUT(controller->currentKind(), -1, kVntWaitMs);
        // Ending the calibration updates the page again. The pause lets warnings from those late
        // changes arrive before the check.
        QTest::qWait(100);
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    }
};

// The test class is defined in this source file and uses Q_OBJECT, so the generated moc code has
// to be included after it; without that its meta-object would be undefined at link time.
VNT_TEST_APP_MAIN(SensorsAirframeTest)
#include "SensorsAirframeTest.moc"
