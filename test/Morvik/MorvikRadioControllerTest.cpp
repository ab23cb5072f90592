// The station's radio controller against the simulated vehicle over UDP
// loopback: raw and calibrated channels, the transmitter watchdog, the
// mode-switch zones, the flight controller's radio calibration followed step
// by step (success, cancel, abandon) with the stored stick style, and the RC
// stream request.
#include "../Vehicle/VehicleTestFixture.h"

#include "AutoConnectSettings.h"
#include "MorvikRadioController.h"
#include "MorvikVehicleSettingController.h"
#include "SettingsManager.h"
#include "SimulatedVendorParameters.h"
#include "SimulatedVendorSensors.h"
#include "VntRecordingSpeech.h"
#include "VntTestApp.h"

#include "mavlink_enums.h"
#include "mavlink_msg_command_ack.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_request_data_stream.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Callers take texts().size() before the action and pass it here. With nothing spoken since, from
// equals the size and mid() gives an empty list, so earlier tests' speech never counts.
QStringList radioSpokenSince(int from)
{
    return VntRecordingSpeech::texts().mid(from);
}

// The tests share the toolbox's controller, so its step, flags and stick style carry over from one
// test to the next. That is why the calibration tests begin with _idle().
MorvikRadioController* radio()
{
    return vntApp()->toolbox()->morvikRadioController();
}

// Reads the store itself, not the controller's idea of the style. A missing key gives -1, which
// cannot be mistaken for style 0.
int storedStickStyle()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("MorvikRadioController"));
    return settings.value(QStringLiteral("_caliStyle"), -1).toInt();
}

// Writes past the controller, which goes on holding its old style until requestRcStreamRate()
// loads the stored one. QSettings objects on the same store within one process see each other's
// values at once, so no sync is needed.
void storeStickStyle(int style)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("MorvikRadioController"));
    settings.setValue(QStringLiteral("_caliStyle"), style);
}

} // namespace

// Qt Test runs the slots in the order they are declared, and this class depends on it:
// withoutVehicle() needs an empty station, connectVehicle() sets up the connection used by the
// tests after it, and vehicleGone() tears it down and so must stay last.
class MorvikRadioControllerTest : public QObject
{
    Q_OBJECT

private:
    // Empty until connectVehicle() and again after vehicleGone(). The helpers below dereference it
    // unchecked, so they may only be called between those two.
    std::unique_ptr<ConnectedVehicle> _shared;
    // Set once the connection stands. vehicleGone() nulls it before dropping _shared, so that no
    // stale pointer is left behind.
    SimulatedVendorSensors*           _sensors = nullptr;

    Vehicle* _vehicle() { return _shared->vehicle; }

    // The vehicle's heartbeat reports systemStatus and the station has it.
    bool _systemStatus(uint8_t systemStatus)
    {
        // The status has to be set before the heartbeat that carries it. If sending fails, the &&
        // returns false straight away instead of waiting out kVntWaitMs.
        _shared->sim->setSystemStatus(systemStatus);
        Vehicle* vehicle = _vehicle();
        return _shared->sim->sendHeartbeat()
            && QTest::qWaitFor([vehicle, systemStatus]() { return vehicle->heartbeatSystemStatus() == systemStatus; }, kVntWaitMs);
    }

    // A transmitter heard: one RC_CHANNELS with eight used channels.
    bool _transmitterHeard()
    {
        // The message arrives over UDP, so the flag is polled for. If a transmitter was already
        // connected, the wait can end before this message has been handled.
        _sensors->sendRcChannels({ 1500, 1500, 1100, 1500, 1900, 1000, 1000, 1000 });
        return QTest::qWaitFor([]() { return radio()->isRcConnected(); }, kVntWaitMs);
    }

    // A COMMAND_ACK of the calibration command delivered to the vehicle.
    bool _calibrationReport(uint8_t progress, int32_t resultParam2)
    {
        mavlink_command_ack_t ack{};
        ack.command       = MAV_CMD_PREFLIGHT_CALIBRATION;
        // For a calibration in progress the progress field carries the step number, and
        // result_param2 tells which calibration is meant: 4 for the radio, 1 for the gyroscope.
        ack.result        = MAV_RESULT_IN_PROGRESS;
        ack.progress      = progress;
        ack.result_param2 = resultParam2;
        // calibrationReports() compares the step right after this returns, without a wait, so the
        // vehicle must have handled the message by then.
        return _shared->deliver(MAVLINK_MSG_ID_COMMAND_ACK, payloadOf(ack));
    }

    // Goes through the COMMAND_LONG messages the simulator still holds and keeps the calibration
    // ones, since the station sends other commands too. Tests call clearReceived() first when they
    // count the result.
    QList<mavlink_command_long_t> _calibrationCommands() const
    {
        QList<mavlink_command_long_t> commands;
        for (const mavlink_message_t& message : _shared->sim->receivedMessages(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            if (command.command == MAV_CMD_PREFLIGHT_CALIBRATION) {
                commands.append(command);
            }
        }
        return commands;
    }

    // No calibration running on either side, the vehicle active again.
    bool _idle()
    {
        // Both sides are asked because they can differ: calibrationReports() sets the station's
        // step back to -1 by hand while the simulator is still calibrating. With neither running,
        // no needless cancel is sent or spoken.
        if (radio()->currentStep() != -1 || _sensors->radioCalibrating()) {
            radio()->stopCalibration();
        }
        // The order matters: the simulator has to stop first, then the station has to see the
        // active state, and only then is the step final enough to check.
        return QTest::qWaitFor([this]() { return !_sensors->radioCalibrating(); }, kVntWaitMs)
            && _systemStatus(MAV_STATE_ACTIVE) && radio()->currentStep() == -1;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
        // With this on, the station could open a UDP link of its own beside the one the fixture
        // sets up.
        vntApp()->toolbox()->settingsManager()->autoConnectSettings()->autoConnectUDP()->setRawValue(false);
        // withoutVehicle() runs next and needs a station with no vehicle left in it.
        QVERIFY(QTest::qWaitFor([]() { return vntApp()->toolbox()->multiVehicleManager()->vehicles()->count() == 0; }, 10000));
    }

    // vehicleGone() has normally dropped the connection already, and resetting an empty pointer
    // does nothing. This matters when only some of the tests are run from the command line.
    void cleanupTestCase() { _shared.reset(); }

    // The fixed lists and timers, and nothing sent or said without a vehicle.
    void withoutVehicle()
    {
        MorvikRadioController* r = radio();
        // The position in this list is the enum value and also the number stored in the settings:
        // 0 American, 1 Japanese, 2 Chinese.
        QCOMPARE(r->caliStyleList(), QStringList({ "American Mode", "Japanese Mode", "Chinese Mode" }));
        QCOMPARE(int(MorvikRadioController::AmericanStyle), 0);
        QCOMPARE(int(MorvikRadioController::ChineseStyle), 2);
        QCOMPARE(r->currentStep(), -1);
        QCOMPARE(r->flightModeZone(), 0);
        QVERIFY(!r->isRcConnected());
        QCOMPARE(r->calibrationPollTimer()->interval(), 500);
        QVERIFY(r->calibrationPollTimer()->isActive());
        QVERIFY(!r->calibrationPollTimer()->isSingleShot());
        QCOMPARE(r->rcWatchdogTimer()->interval(), 5000);
        // The watchdog runs from the start, even though no transmitter has been heard yet.
        QVERIFY(r->rcWatchdogTimer()->isActive());

        const int spoken = VntRecordingSpeech::texts().size();
        QSignalSpy step(r, &MorvikRadioController::currentStepChanged);
        QSignalSpy style(r, &MorvikRadioController::caliStyleChanged);
        storeStickStyle(2);
        r->setCaliStyle(MorvikRadioController::AmericanStyle);
        r->startCalibration();
        r->stopCalibration();
        r->audioOutputSay(QStringLiteral("Nobody Listens"));
        r->requestRcStreamRate(10, false);
        // The stored style comes back even without a vehicle.
        QCOMPARE(int(r->caliStyle()), 2);
        // Only a lower bound: going from American back to the stored 2 must signal, but whether
        // choosing American was itself a change depends on the style held before.
        QVERIFY(style.count() >= 1);
        QCOMPARE(step.count(), 0);
        QVERIFY(radioSpokenSince(spoken).isEmpty());
        // Leaves style 0 both in the store and, through the request that follows, in the
        // controller.
        storeStickStyle(0);
        r->requestRcStreamRate(10, false);
    }

    void connectVehicle()
    {
        _shared = std::make_unique<ConnectedVehicle>();
        QVERIFY(_shared->connectWithParameters(72, [](SimulatedParameterServer* server) { SimulatedVendorParameters::fill(server); }));
        _sensors = new SimulatedVendorSensors(_shared->sim.get());
    }

    // Raw channels: the count as reported, only used channels set the
    // transmitter flag, at most 18 handled.
    void rawChannels_data()
    {
        QTest::addColumn<QList<int>>("raw");
        QTest::addColumn<int>("chancount");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<bool>("connected");
        // The reported count of 6 is still passed on, but without a used channel there are no
        // values and no transmitter.
        QTest::newRow("none used") << QList<int>{} << 6 << QList<int>{} << false;
        QTest::newRow("eight") << QList<int>{ 1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700 } << 8
                               << QList<int>{ 1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700 } << true;
        // 0xFFFF marks an unused channel in RC_CHANNELS. It is left out and the values close up:
        // three channels reported, but the list holds two, with 1200 at index 1.
        QTest::newRow("gap") << QList<int>{ 1000, 0xFFFF, 1200 } << 3 << QList<int>{ 1000, 1200 } << true;
        QList<int> eighteen;
        for (int i = 0; i < 18; ++i) {
            eighteen.append(1000 + i);
        }
        // RC_CHANNELS has fields for 18 channels only. The reported 20 is passed on unclamped,
        // while the values end with the eighteenth, 1017.
        QTest::newRow("twenty reported") << eighteen << 20 << eighteen << true;
    }

    void rawChannels()
    {
        QFETCH(QList<int>, raw);
        QFETCH(int, chancount);
        QFETCH(QList<int>, expected);
        QFETCH(bool, connected);
        MorvikRadioController* r = radio();
        // The watchdog starts from a dropped transmitter.
        QMetaObject::invokeMethod(r, "connectedTimerSlot");
        // The slot was invoked by name and runs directly on this thread, so the flag is down
        // already. Without this, a transmitter left from the previous row would hide a missing
        // change.
        QVERIFY(!r->isRcConnected());

        QSignalSpy rawSpy(r, &MorvikRadioController::rcRawValueChanged);
        QSignalSpy channelSpy(r, &MorvikRadioController::channelRCValueChanged);
        QList<uint16_t> wire;
        for (int value : raw) {
            wire.append(static_cast<uint16_t>(value));
        }
        _sensors->sendRcChannels(wire, chancount);
        // Only this check waits. The ones after it look at effects of the same message and compare
        // at once.
        QTRY_COMPARE(rawSpy.count(), 1);
        QCOMPARE(rawSpy.first().at(0).toInt(), chancount);
        QVariantList list;
        for (int value : expected) {
            list.append(value);
        }
        QCOMPARE(rawSpy.first().at(1).toList(), list);
        QCOMPARE(r->channelCount(), chancount);
        // One signal for each used channel, not for each reported one: the "gap" row reports 3 and
        // expects 2.
        QCOMPARE(channelSpy.count(), expected.size());
        QCOMPARE(r->isRcConnected(), connected);
        // The "none used" row has no first value to compare, and it does not restart the watchdog.
        if (!expected.isEmpty()) {
            QCOMPARE(channelSpy.first(), (QList<QVariant>{ 0, expected.first() }));
            QCOMPARE(r->rawChannelValue(0), expected.first());
            // The watchdog was restarted by the message.
            QVERIFY(r->rcWatchdogTimer()->remainingTime() > 4000);
        }
    }

    // The transmitter counts as gone 5 s after its last used channel.
    void watchdogDropsTheTransmitter()
    {
        MorvikRadioController* r = radio();
        QSignalSpy connectedSpy(r, &MorvikRadioController::isRcConnectedChanged);
        QElapsedTimer elapsed;
        QVERIFY(_transmitterHeard());
        // Started after the flag was seen, so a little later than the watchdog itself. The
        // measured time can therefore fall short of 5000 ms, which the bound of 4500 allows for.
        elapsed.start();
        // Unused channels only: the watchdog keeps running.
        _sensors->sendRcChannels({}, 8);
        QTRY_VERIFY_WITH_TIMEOUT(!r->isRcConnected(), 20000);
        QVERIFY2(elapsed.elapsed() >= 4500, qPrintable(QString::number(elapsed.elapsed())));
        // The signal carries no argument, so listeners have to ask isRcConnected() for the new
        // state.
        QCOMPARE(connectedSpy.last().size(), 0);
    }

    // Calibrated channels: truncated percentages, padded to eight entries
    // with the count plus one in the signal.
    void calibratedChannels()
    {
        MorvikRadioController* r = radio();
        QSignalSpy valuesSpy(r, &MorvikRadioController::rcCalibratedValueChanged);
        QSignalSpy countSpy(r, &MorvikRadioController::calibratedChanCountChanged);
        // -10000..10000 on the wire: 0 -> 50 %, 9980 -> 99.9 %, -6000 -> 20 %.
        _sensors->sendRcChannelsScaled({ -10000, 9980, 0, -6000, 0 });
        QTRY_COMPARE(valuesSpy.count(), 1);
        // Eight padded entries plus one. The number of channels really received, 5 here, comes
        // from calibratedChanCount() below.
        QCOMPARE(valuesSpy.first().at(0).toInt(), 9);
        QCOMPARE(valuesSpy.first().at(1).toList(), (QVariantList{ 0, 99, 50, 20, 50, -1, -1, -1 }));
        QCOMPARE(r->calibratedChanCount(), 5);
        QCOMPARE(countSpy.count(), 1);
        QVERIFY(r->isRcCalibrated());
        QCOMPARE(r->calibratedChannelValue(1), 99);
        QCOMPARE(r->rcCalibratedValueList(), valuesSpy.first().at(1).toList());
        // The fifth channel is 0 on the wire, which is 50 %. That is exactly where zone 3 begins,
        // and a bound belongs to the zone above it.
        QCOMPARE(r->flightModeZone(), 3);

        // Eight channels: no padding, count 9.
        valuesSpy.clear();
        _sensors->sendRcChannelsScaled({ 0, 0, 0, 0, 0, 0, 0, 0 });
        QTRY_COMPARE(valuesSpy.count(), 1);
        QCOMPARE(valuesSpy.first().at(0).toInt(), 9);
        QCOMPARE(valuesSpy.first().at(1).toList().size(), 8);
        QCOMPARE(r->calibratedChanCount(), 8);
    }

    // Channel 5 (the mode switch) in six zones with the flight controller's
    // double-precision bounds.
    void modeSwitchZones_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("zone");
        QTest::addColumn<bool>("signalled");
        QTest::newRow("50") << 50.0 << 3 << true;
        // The zones are a sixth of 100 wide, but a plain 100.0 / 6 comes out as 16.666666666666668
        // and would put this value in zone 0. The next row is the neighbouring double below and
        // must stay in zone 0.
        QTest::newRow("first bound") << 16.666666666666664 << 1 << true;
        QTest::newRow("below first bound") << 16.66666666666666 << 0 << true;
        QTest::newRow("0") << 0.0 << 0 << true;
        QTest::newRow("fifth bound") << 83.33333333333331 << 5 << true;
        QTest::newRow("below fifth bound") << 83.3333333333333 << 4 << true;
        QTest::newRow("99.9") << 99.9 << 5 << true;
        // The zone still becomes -1, but without a signal.
        QTest::newRow("no value") << -1.0 << -1 << false;
    }

    void modeSwitchZones()
    {
        QFETCH(double, value);
        QFETCH(int, zone);
        QFETCH(bool, signalled);
        QCOMPARE(MorvikRadioController::zoneOfValue(value), zone);

        MorvikRadioController* r = radio();
        // No row expects zone 2, so each row is a real change and a missing signal cannot be
        // excused by an unchanged zone. The spy is made afterwards so that this call is not
        // counted.
        r->setFlightModeZone(2);
        QSignalSpy zoneSpy(r, &MorvikRadioController::flightModeZoneChanged);
        double values[Vehicle::cMaxRcChannels];
        std::fill(std::begin(values), std::end(values), -1.0);
        values[0] = values[1] = values[2] = values[3] = 50.0;
        // Index 4 is channel 5; the entries left at -1 have no value.
        values[4] = value;
        // Emitted directly because the wire format cannot carry these values: its integers from
        // -10000 to 10000 move in steps of 0.005 %.
        emit _vehicle()->rcChannelScaledChanged(5, values);
        QCOMPARE(r->flightModeZone(), zone);
        QCOMPARE(zoneSpy.count(), signalled ? 1 : 0);
    }

    // Reports of the flight controller: only while it calibrates and only
    // radio reports (result_param2 4) move the step; a step 0 while running
    // is its cancel.
    void calibrationReports_data()
    {
        QTest::addColumn<int>("systemStatus");
        QTest::addColumn<int>("resultParam2");
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("stepBefore");
        QTest::addColumn<int>("stepAfter");
        QTest::addColumn<bool>("cancelSpoken");
        // System status 2 is MAV_STATE_CALIBRATING, and the 4 in "not calibrating" is
        // MAV_STATE_ACTIVE. A step of -1 means no calibration is followed.
        QTest::newRow("first step") << 2 << 4 << 1 << -1 << 1 << false;
        QTest::newRow("next step") << 2 << 4 << 7 << 6 << 7 << false;
        QTest::newRow("same step") << 2 << 4 << 6 << 6 << 6 << false;
        // From -1 a step 0 is taken as an ordinary step. Only from a running step, as in the next
        // row, does it count as a cancel and end at -1.
        QTest::newRow("step 0 while idle") << 2 << 4 << 0 << -1 << 0 << false;
        QTest::newRow("step 0 while running") << 2 << 4 << 0 << 6 << -1 << true;
        QTest::newRow("not calibrating") << 4 << 4 << 3 << -1 << -1 << false;
        QTest::newRow("other calibration") << 2 << 1 << 3 << -1 << -1 << false;
    }

    void calibrationReports()
    {
        QFETCH(int, systemStatus);
        QFETCH(int, resultParam2);
        QFETCH(int, progress);
        QFETCH(int, stepBefore);
        QFETCH(int, stepAfter);
        QFETCH(bool, cancelSpoken);
        MorvikRadioController* r = radio();
        QVERIFY(_idle());
        // Following the reports takes one start of a calibration; the
        // simulated flight controller's own reports are left out here.
        QVERIFY(_transmitterHeard());
        r->startCalibration();
        QTRY_VERIFY(_sensors->radioCalibrating());
        QTRY_COMPARE(r->currentStep(), 1);

        QVERIFY(_systemStatus(static_cast<uint8_t>(systemStatus)));
        // Puts the controller at the row's starting step without walking the simulator there. The
        // speech count and the spy come after it, so they see only what the report causes.
        r->setCurrentStep(stepBefore);
        const int spoken = VntRecordingSpeech::texts().size();
        QSignalSpy stepSpy(r, &MorvikRadioController::currentStepChanged);
        QVERIFY(_calibrationReport(static_cast<uint8_t>(progress), resultParam2));
        QCOMPARE(r->currentStep(), stepAfter);
        QCOMPARE(stepSpy.count(), stepAfter == stepBefore ? 0 : 1);
        QCOMPARE(radioSpokenSince(spoken).contains(QStringLiteral("calibration cancel")), cancelSpoken);
        QVERIFY(!radioSpokenSince(spoken).contains(QStringLiteral("calibration success")));
        // The simulator is still calibrating from the start above. With the step at -1, _idle()
        // learns that from radioCalibrating() and sends the cancel.
        r->setCurrentStep(-1);
        _shared->sim->setSystemStatus(2);
        QVERIFY(_idle());
        // A sensor calibration's report (result_param2 1, the gyroscope) is
        // the sensor page's to follow: it speaks that calibration's outcome
        // at its next poll once the vehicle is idle, before the next test
        // counts what is spoken.
        MorvikVehicleSettingController* sensorPage = vntApp()->toolbox()->morvikVehicleSettingController();
        QVERIFY(QTest::qWaitFor([sensorPage]() { return sensorPage->calProgress() < 0; }, kVntWaitMs));
    }

    // A whole calibration against the simulated flight controller: the
    // command, steps 1 to 8 and the buttons, success spoken once it leaves
    // calibrating, and the stick style stored.
    void calibrationSucceeds()
    {
        MorvikRadioController* r = radio();
        QVERIFY(_idle());
        storeStickStyle(0);
        // Besides asking for the streams, this call loads the stored style, so the check below
        // shows that the 0 just written was read.
        r->requestRcStreamRate(5, false);
        QCOMPARE(int(r->caliStyle()), 0);
        r->setCaliStyle(MorvikRadioController::JapaneseStyle);
        QCOMPARE(storedStickStyle(), 0);   // not stored by the page's choice alone

        QVERIFY(_transmitterHeard());
        _shared->sim->clearReceived();
        const int spoken = VntRecordingSpeech::texts().size();
        QSignalSpy stepSpy(r, &MorvikRadioController::currentStepChanged);
        r->startCalibration();
        QTRY_COMPARE(_calibrationCommands().size(), 1);
        const mavlink_command_long_t start = _calibrationCommands().first();
        QCOMPARE(start.param1, 0.0f);
        QCOMPARE(start.param2, 0.0f);
        QCOMPARE(start.param3, 0.0f);
        // Only param4 is set: it selects the radio in MAV_CMD_PREFLIGHT_CALIBRATION.
        QCOMPARE(start.param4, 1.0f);
        QCOMPARE(start.param5, 0.0f);
        QCOMPARE(start.param6, 0.0f);
        QCOMPARE(start.param7, 0.0f);
        QCOMPARE(start.target_system, _shared->sim->systemId());
        QTRY_COMPARE(r->currentStep(), 1);
        // Each step is awaited before the next is sent, so none can be skipped or merged. This is
        // what makes the signal count below exact.
        for (int step = 2; step <= 10; ++step) {
            _sensors->nextRadioCalibrationStep();
            QTRY_COMPARE(r->currentStep(), step);
        }
        QVERIFY(!radioSpokenSince(spoken).contains(QStringLiteral("calibration success")));
        _sensors->finishRadioCalibration();
        QTRY_COMPARE(r->currentStep(), -1);
        // Step 1, the nine steps 2 to 10, and the return to -1: 1 + 9 + 1 = 11.
        QCOMPARE(stepSpy.count(), 11);
        QCOMPARE(radioSpokenSince(spoken), QStringList({ "calibration success" }));
        QCOMPARE(storedStickStyle(), 1);
        // Loads the style again, which shows that the controller reads back what it stored at
        // success.
        r->requestRcStreamRate(5, false);
        QCOMPARE(int(r->caliStyle()), 1);
        storeStickStyle(0);
    }

    // The flight controller ends the calibration itself: a step-0 report or,
    // before the sticks are done (step 4 or below), only leaving calibrating,
    // is a cancel; after step 4 leaving calibrating is a success.
    void calibrationEndedByTheVehicle_data()
    {
        QTest::addColumn<int>("lastStep");
        QTest::addColumn<bool>("reportStepZero");
        QTest::addColumn<QString>("spokenText");
        QTest::addColumn<int>("storedStyle");
        QTest::newRow("step 0 report at step 6") << 6 << true << "calibration cancel" << 0;
        QTest::newRow("left calibrating at step 3") << 3 << false << "calibration cancel" << 0;
        // Steps 4 and 5 are the two sides of the limit: at 4 the sticks are not done and style 0
        // stays stored, while at 5 the chosen Chinese style, 2, is stored.
        QTest::newRow("left calibrating at step 4") << 4 << false << "calibration cancel" << 0;
        QTest::newRow("left calibrating at step 5") << 5 << false << "calibration success" << 2;
    }

    void calibrationEndedByTheVehicle()
    {
        QFETCH(int, lastStep);
        QFETCH(bool, reportStepZero);
        QFETCH(QString, spokenText);
        QFETCH(int, storedStyle);
        MorvikRadioController* r = radio();
        QVERIFY(_idle());
        storeStickStyle(0);
        r->setCaliStyle(MorvikRadioController::ChineseStyle);
        QVERIFY(_transmitterHeard());
        r->startCalibration();
        QTRY_COMPARE(r->currentStep(), 1);
        // The start already gave step 1, so reaching lastStep 3 takes two advances.
        for (int step = 2; step <= lastStep; ++step) {
            _sensors->nextRadioCalibrationStep();
            QTRY_COMPARE(r->currentStep(), step);
        }
        const int spoken = VntRecordingSpeech::texts().size();
        _sensors->abandonRadioCalibration(reportStepZero);
        QTRY_COMPARE(r->currentStep(), -1);
        // Two more polls get the chance to speak the outcome again. The whole list is compared, so
        // a second announcement would fail the test.
        QTest::qWait(2 * MorvikRadioController::calibrationPollMsecs);
        QCOMPARE(radioSpokenSince(spoken), QStringList({ spokenText }));
        QCOMPARE(storedStickStyle(), storedStyle);
        storeStickStyle(0);
    }

    // "Cancel Calibration": the cancel command (all parameters 0), spoken,
    // and later reports no longer followed.
    void calibrationCancelled()
    {
        MorvikRadioController* r = radio();
        QVERIFY(_idle());
        QVERIFY(_transmitterHeard());
        r->startCalibration();
        QTRY_COMPARE(r->currentStep(), 1);
        _sensors->nextRadioCalibrationStep();
        QTRY_COMPARE(r->currentStep(), 2);
        // Removes the start command, so that the one calibration command found below is the
        // cancel.
        _shared->sim->clearReceived();
        const int spoken = VntRecordingSpeech::texts().size();
        r->stopCalibration();
        // No wait here: the station drops the step itself and does not wait for the vehicle to
        // confirm.
        QCOMPARE(r->currentStep(), -1);
        QTRY_COMPARE(_calibrationCommands().size(), 1);
        const mavlink_command_long_t cancel = _calibrationCommands().first();
        QCOMPARE(cancel.param4, 0.0f);
        QCOMPARE(cancel.param1 + cancel.param2 + cancel.param3 + cancel.param5 + cancel.param6 + cancel.param7, 0.0f);
        QTRY_VERIFY(!_sensors->radioCalibrating());
        QCOMPARE(radioSpokenSince(spoken), QStringList({ "calibration cancel" }));

        // Disconnected from the reports.
        QVERIFY(_systemStatus(MAV_STATE_CALIBRATING));
        // Calibrating state and a radio report: a controller still following the reports would go
        // to step 3.
        QVERIFY(_calibrationReport(3, 4));
        QCOMPARE(r->currentStep(), -1);
        QVERIFY(_systemStatus(MAV_STATE_ACTIVE));
    }

    // Without a transmitter the calibration is not started.
    void noCalibrationWithoutTransmitter()
    {
        MorvikRadioController* r = radio();
        QVERIFY(_idle());
        QMetaObject::invokeMethod(r, "connectedTimerSlot");
        _shared->sim->clearReceived();
        const int spoken = VntRecordingSpeech::texts().size();
        r->startCalibration();
        r->audioOutputSay(QStringLiteral("Center The Sticks"));
        // That something is not sent can only be checked by giving it time to arrive.
        QTest::qWait(300);
        QVERIFY(_calibrationCommands().isEmpty());
        QVERIFY(radioSpokenSince(spoken).isEmpty());
        QVERIFY(_transmitterHeard());
        r->audioOutputSay(QStringLiteral("Move The Throttle Stick Down"));
        // The text is spoken in lower case, and only now that a transmitter is connected; the same
        // call above stayed silent.
        QCOMPARE(radioSpokenSince(spoken), QStringList({ "move the throttle stick down" }));
    }

    // The RC streams asked for: RC_CHANNELS (65), then RC_CHANNELS_SCALED (34).
    void rcStreamRequest()
    {
        _shared->sim->clearReceived();
        radio()->requestRcStreamRate(7, false);
        QTRY_COMPARE(_shared->sim->receivedMessages(MAVLINK_MSG_ID_REQUEST_DATA_STREAM).size(), 2);
        const QList<mavlink_message_t> messages = _shared->sim->receivedMessages(MAVLINK_MSG_ID_REQUEST_DATA_STREAM);
        // The order counts: the messages are compared in the sequence the simulator received them.
        const int ids[] = { 65, 34 };
        for (int i = 0; i < 2; ++i) {
            mavlink_request_data_stream_t request;
            mavlink_msg_request_data_stream_decode(&messages[i], &request);
            QCOMPARE(int(request.req_stream_id), ids[i]);
            QCOMPARE(int(request.req_message_rate), 7);
            QCOMPARE(int(request.start_stop), 1);
            QCOMPARE(request.target_system, _shared->sim->systemId());
        }
    }

    // The vehicle goes: the transmitter and calibration flags fall.
    void vehicleGone()
    {
        MorvikRadioController* r = radio();
        QVERIFY(_transmitterHeard());
        _sensors->sendRcChannelsScaled({ 0, 0, 0, 0, 0 });
        // Both flags must be up before the vehicle goes, or the checks below would pass without
        // anything having fallen.
        QTRY_VERIFY(r->isRcCalibrated());
        _sensors = nullptr;
        _shared.reset();
        // Compared without a wait: the flags have to be down by the time the connection's
        // destructor returns.
        QVERIFY(!r->isRcConnected());
        QVERIFY(!r->isRcCalibrated());
    }
};

// Written out instead of using VNT_TEST_APP_MAIN, so that the recorder is in place before exec()
// runs the test.
int main(int argc, char** argv)
{
    // The station's spoken output records instead of speaking.
    VntRecordingSpeech::install();
    MorvikRadioControllerTest test;
    return VntTestApp::exec(&test, argc, argv);
}
#include "MorvikRadioControllerTest.moc"
