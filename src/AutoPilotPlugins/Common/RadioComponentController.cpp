/*
 * Drives the radio page: live channel values, the stick calibration and the functions assigned to
 * the transmitter's buttons. The vehicle leads the calibration: its progress reports choose the
 * step that is spoken and shown, while a repeating timer watches the heartbeat state to notice the
 * end. Button functions are kept as a current and a desired code each; writeModes sends those that
 * differ and waits, under a timeout, until the vehicle echoes them. The function index links the
 * parameter names, facts, codes, signals and confirmation bits, so their order must agree.
 */
#include "RadioComponentController.h"

#include "AudioOutput.h"
#include "Fact.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_command_ack.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <iterator>

VNT_LOGGING_CATEGORY(RadioComponentControllerLog, "RadioComponentControllerLog")
VNT_LOGGING_CATEGORY(RadioComponentControllerVerboseLog, "RadioComponentControllerVerboseLog")

namespace {

const QString settingsGroup       = QStringLiteral("RadioCalibration");
const QString transmitterModeKey  = QStringLiteral("TransmitterMode");
constexpr int defaultTransmitterMode = 2;

constexpr int mavStateCalibrating = 2;     // MAV_STATE_CALIBRATING
constexpr int radioCalibrationKind = 4;    // result_param2 of the vehicle's radio calibration reports
constexpr int msgIdRcChannels       = 65;  // RC_CHANNELS
constexpr int msgIdRcChannelsScaled = 34;  // RC_CHANNELS_SCALED
constexpr int buttonOneFunction     = 4;   // index of button 1 among the function values
constexpr int flightModeZones       = 6;

// Only marked for translation here; tr() looks it up when it is shown. The context given must stay
// the class name, or the lookup finds nothing.
const char* const idleText = QT_TRANSLATE_NOOP("RadioComponentController",
                                               "Before calibration,center all sticks and move buttons to their max side");

// One step of the vehicle's calibration: what is spoken, what is shown and
// where the sticks and buttons should be (percent: thr, yaw, pit, rol, bt1-4).
struct Step {
    // Must not be null, since it is also the fallback for the shown text.
    const char* spoken;
    const char* shown;      // null: the spoken text
    double      targets[RadioComponentController::maxScaledChannels];
};

// The position is the progress number the vehicle reports, so entries can't be reordered. Progress
// 1 picks the throttle-down entry, whose first target is 0 while the other sticks stay at 50 and
// the buttons at 100.
const Step steps[] = {
    { QT_TRANSLATE_NOOP("RadioComponentController", "Calibration begin"), nullptr,
      { 50, 50, 50, 50, 100, 100, 100, 100 } },
    { QT_TRANSLATE_NOOP("RadioComponentController", "step1: Move the Throttle stick all the way down"),
      QT_TRANSLATE_NOOP("RadioComponentController", "step1: Move the Throttle stick all the way down and hold it there, center other stick"),
      { 0, 50, 50, 50, 100, 100, 100, 100 } },
    { QT_TRANSLATE_NOOP("RadioComponentController", "step2: Move the Yaw stick all the way to the left"),
      QT_TRANSLATE_NOOP("RadioComponentController", "step2: Move the Yaw stick all the way to the left and hold it there, center other stick"),
      { 50, 0, 50, 50, 100, 100, 100, 100 } },
    { QT_TRANSLATE_NOOP("RadioComponentController", "step3: Move the Pitch stick all the way down"),
      QT_TRANSLATE_NOOP("RadioComponentController", "step3: Move the Pitch stick all the way down and hold it there, center other stick"),
      { 50, 50, 0, 50, 100, 100, 100, 100 } },
    { QT_TRANSLATE_NOOP("RadioComponentController", "step4: Move the Roll stick all the way to the left"),
      QT_TRANSLATE_NOOP("RadioComponentController", "step4: Move the Roll stick all the way to the left and hold it there, center other stick"),
      { 50, 50, 50, 0, 100, 100, 100, 100 } },
    { QT_TRANSLATE_NOOP("RadioComponentController", "step5: Move the Throttle stick all the way up"),
      QT_TRANSLATE_NOOP("RadioComponentController", "step5: Move the Throttle stick all the way up and hold it there, center other stick"),
      { 100, 50, 50, 50, 100, 100, 100, 100 } },
    { QT_TRANSLATE_NOOP("RadioComponentController", "step6: Move the Yaw stick all the way to the right"),
      QT_TRANSLATE_NOOP("RadioComponentController", "step6: Move the Yaw stick all the way to the right and hold it there, center other stick"),
      { 50, 100, 50, 50, 100, 100, 100, 100 } },
    { QT_TRANSLATE_NOOP("RadioComponentController", "step7: Move the Pitch stick all the way up"),
      QT_TRANSLATE_NOOP("RadioComponentController", "step7: Move the Pitch stick all the way up and hold it there, center other stick"),
      { 50, 50, 100, 50, 100, 100, 100, 100 } },
    { QT_TRANSLATE_NOOP("RadioComponentController", "step8: Move the Roll stick all the way to the right"),
      QT_TRANSLATE_NOOP("RadioComponentController", "step8: Move the Roll stick all the way to the right and hold it there, center other stick"),
      { 50, 50, 50, 100, 100, 100, 100, 100 } },
    { QT_TRANSLATE_NOOP("RadioComponentController", "step9: Mode switch button calibration, move one button to the other side and hold it there"),
      QT_TRANSLATE_NOOP("RadioComponentController", "step9: Mode switch button calibration(sugguest button with three states), Center all sticks and move one button to the other side and hold it there"),
      { 50, 50, 50, 50, 0, 100, 100, 100 } },
    { QT_TRANSLATE_NOOP("RadioComponentController", "step10: Reset last button, move other button to the other side"), nullptr,
      { 50, 50, 50, 50, 100, 0, 100, 100 } },
    { QT_TRANSLATE_NOOP("RadioComponentController", "step11: Reset last button, move other button to the other side, or put down the Throttle stick to compelete the calibration"), nullptr,
      { 50, 50, 50, 50, 100, 100, 0, 100 } },
    { QT_TRANSLATE_NOOP("RadioComponentController", "step12: Reset last button, move other button to the other side, or put down the Throttle stick to compelete the calibration"), nullptr,
      { 50, 50, 50, 50, 100, 100, 100, 0 } },
};
// Comes to 13, so progress 0 to 12 has an entry.
constexpr int stepCount = int(sizeof(steps) / sizeof(steps[0]));

} // namespace

// The position in this list is the function index: 0 to 5 are the flight modes of button 1, 6 is
// mission, 7 is return and 8 is safety.
const QStringList& RadioComponentController::functionParameterNames()
{
    static const QStringList names = {
        QStringLiteral("MFunc_Bt1AF1"), QStringLiteral("MFunc_Bt1AF2"), QStringLiteral("MFunc_Bt1AF3"),
        QStringLiteral("MFunc_Bt1AF4"), QStringLiteral("MFunc_Bt1AF5"), QStringLiteral("MFunc_Bt1AF6"),
        QStringLiteral("MFunc_MissionBt"), QStringLiteral("MFunc_RTLBt"), QStringLiteral("MFunc_SafeBt"),
    };
    return names;
}

RadioComponentController::RadioComponentController(QObject* parent)
    : FactPanelController(parent)
    , _radioVehicle(_vehicle)
{
    // 50 percent is the centre, so the page starts with neutral positions before the first message
    // arrives.
    std::fill(std::begin(_helpTargets), std::end(_helpTargets), 50.0);
    std::fill(std::begin(_functionValues), std::end(_functionValues), 50.0);

    QSettings settings;
    settings.beginGroup(settingsGroup);
    _transmitterMode = settings.value(transmitterModeKey, defaultTransmitterMode).toInt();
    // A stored value outside 1 to 3 becomes 1, whereas a setting that was never saved gives the
    // default, 2.
    if (_transmitterMode < 1 || _transmitterMode > 3) {
        _transmitterMode = 1;
    }

    _rcModes = QStringList{ tr("American Mode"), tr("Japanese Mode"), tr("Chinese Mode") };
    _flightModeNames = QStringList{ tr("    none   "), tr("Altitude"), tr("Position"), tr("Position(Av)"), tr("Headless"),
                                    tr("Headless(Av)"), tr("Circle"), tr("Mission"), tr("Return"), tr("Offboard") };
    // Runs parallel to the names above: a list index is turned into the code at the same place.
    // Index 3, "Position(Av)", is code 11. Adding a mode means extending both lists at the same
    // position.
    _flightModeCodes = QList<int>{ 0, 1, 2, 11, 12, 13, 5, 22, 23, 10 };
    _buttonModeNames = QStringList{ tr("     none    "), tr("button2 pressed"), tr("button3 pressed"), tr("button4 pressed"),
                                    tr("button2 changed"), tr("button3 changed"), tr("button4 changed") };
    _buttonModeCodes = QList<int>{ 0, 2, 3, 4, 12, 13, 14 };
    _safetyModeNames = QStringList{ tr("     none    "), tr("button2 pressed"), tr("button3 pressed"), tr("button4 pressed"),
                                    tr("Throttle and yaw min") };
    _safetyModeCodes = QList<int>{ 0, 2, 3, 4, 10 };

    for (int i = 0; i < functionCount; ++i) {
        const QString& name = functionParameterNames().at(i);
        // Checked before the fact is fetched. A function whose parameter is missing is reported
        // and gets no fact, so later loops test for that.
        if (!parameterExists(-1, name)) {
            _reportMissingParameter(-1, name);
            continue;
        }
        Fact* fact = getParameterFact(-1, name);
        // The page can reach these facts, and without this the QML engine might take ownership and
        // delete them.
        QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
        _facts[i]   = fact;
        // Desired starts equal to current, so a write without any selection by the operator sends
        // nothing.
        _desired[i] = _current[i] = fact->rawValue().toInt();
        connect(fact, &Fact::vehicleUpdated, this, &RadioComponentController::_modeParamChanged);
    }

    // The offline editing vehicle has no radio to listen to, so it gets no connections and no
    // stream requests.
    Vehicle* vehicle = _radioVehicle && !_radioVehicle->isOfflineEditingVehicle() ? _radioVehicle.data() : nullptr;
    if (vehicle) {
        // A calibration an earlier visit left running is ended.
        if (vehicle->heartbeatSystemStatus() == mavStateCalibrating) {
            vehicle->stopCalibration();
        }
        connect(vehicle, &Vehicle::rcChannelsChanged, this, &RadioComponentController::_rcChannelsChanged);
        connect(vehicle, &Vehicle::rcChannelScaledChanged, this, &RadioComponentController::_rcChannelScaledChanged);
        connect(vehicle, &Vehicle::calibrationCmdACKChanged, this, &RadioComponentController::_calibrationProgressChanged);
        // The higher rate is for live display; the destructor lowers it again.
        vehicle->requestDataStreamThroughMSgID(msgIdRcChannels, fastStreamRateHz, false);
        vehicle->requestDataStreamThroughMSgID(msgIdRcChannelsScaled, fastStreamRateHz, false);
    }

    _writeTimer.setSingleShot(true);
    _writeTimer.setInterval(writeTimeoutMsecs);
    connect(&_writeTimer, &QTimer::timeout, this, &RadioComponentController::_waitParamTimeOut);

    // Repeats for as long as the controller exists, since the end of a calibration is found by
    // polling.
    _stepTimer.setInterval(stepTimerMsecs);
    connect(&_stepTimer, &QTimer::timeout, this, &RadioComponentController::_staticTimerEngaged);
    _stepTimer.start();
}

RadioComponentController::~RadioComponentController()
{
    // The transmitter mode is saved here only, so a change reaches the settings when the
    // controller is destroyed.
    QSettings settings;
    settings.beginGroup(settingsGroup);
    settings.setValue(transmitterModeKey, _transmitterMode);

    // The vehicle may have gone before the page closed; then there is no stream to slow down.
    if (_radioVehicle && !_radioVehicle->isOfflineEditingVehicle()) {
        disconnect(_radioVehicle, &Vehicle::rcChannelsChanged, this, &RadioComponentController::_rcChannelsChanged);
        _radioVehicle->requestDataStreamThroughMSgID(msgIdRcChannels, slowStreamRateHz, false);
        _radioVehicle->requestDataStreamThroughMSgID(msgIdRcChannelsScaled, slowStreamRateHz, false);
    }
}

//-----------------------------------------------------------------------------
// Page items

QQuickItem* RadioComponentController::statusText() const   { return qobject_cast<QQuickItem*>(_statusText); }
QQuickItem* RadioComponentController::cancelButton() const { return qobject_cast<QQuickItem*>(_cancelButton); }
QQuickItem* RadioComponentController::nextButton() const   { return qobject_cast<QQuickItem*>(_nextButton); }
QQuickItem* RadioComponentController::skipButton() const   { return qobject_cast<QQuickItem*>(_skipButton); }
QQuickItem* RadioComponentController::writeButton() const  { return qobject_cast<QQuickItem*>(_writeButton); }

// Shared by the five item setters. The signal is passed as a member pointer and emitted only when
// the item really changes. The slot is a QPointer, so it turns null by itself when the page
// destroys the item.
void RadioComponentController::_setItem(QPointer<QObject>& slot, QQuickItem* item, void (RadioComponentController::*changed)())
{
    if (slot != item) {
        slot = item;
        emit (this->*changed)();
    }
}

void RadioComponentController::setStatusText(QQuickItem* item)   { _setItem(_statusText, item, &RadioComponentController::statusTextChanged); }
void RadioComponentController::setCancelButton(QQuickItem* item) { _setItem(_cancelButton, item, &RadioComponentController::cancelButtonChanged); }
void RadioComponentController::setNextButton(QQuickItem* item)   { _setItem(_nextButton, item, &RadioComponentController::nextButtonChanged); }
void RadioComponentController::setSkipButton(QQuickItem* item)   { _setItem(_skipButton, item, &RadioComponentController::skipButtonChanged); }
void RadioComponentController::setWriteButton(QQuickItem* item)  { _setItem(_writeButton, item, &RadioComponentController::writeButtonChanged); }

void RadioComponentController::_setStatus(const QString& text)
{
    // The page may not have set its item yet, or may have destroyed it already.
    if (_statusText) {
        _statusText->setProperty("text", text);
    }
}

void RadioComponentController::_setEnabled(QObject* item, bool enabled)
{
    if (item) {
        item->setProperty("enabled", enabled);
    }
}

void RadioComponentController::_say(const QString& text) const
{
    // Speech is optional: without an application, toolbox or audio output the text is dropped
    // silently.
    VntToolbox* toolbox = vntApp() ? vntApp()->toolbox() : nullptr;
    if (toolbox && toolbox->audioOutput()) {
        toolbox->audioOutput()->say(text.toLower());
    }
}

//-----------------------------------------------------------------------------
// Plain properties

void RadioComponentController::setTransmitterMode(int mode)
{
    if (mode < 1 || mode > 3) {
        return;
    }
    _transmitterMode = mode;
    emit transmitterModeChanged(mode);
}

void RadioComponentController::setImageHelp(const QString& source)
{
    if (_imageHelp != source) {
        _imageHelp = source;
        emit imageHelpChanged(source);
    }
}

//-----------------------------------------------------------------------------
// Calibration

bool RadioComponentController::_calibrating() const
{
    // Taken from the last heartbeat, so it can lag a little behind a start or stop request.
    return _radioVehicle && _radioVehicle->heartbeatSystemStatus() == mavStateCalibrating;
}

// Tells the operator why calibration can't begin. The missing receiver is tested first, because a
// channel count means little when no channel carries a value. Both facts come from the latest raw
// channel message.
bool RadioComponentController::_checkReceiver()
{
    VntApplication* app = vntApp();
    if (!_rcReceived) {
        if (app) {
            app->showAppMessage(tr("Radio receiver not detected."));
        }
        return false;
    }
    if (_channelCount < minChannelCount) {
        if (app) {
            app->showAppMessage(tr("Detected %1 radio channels. you need at least %2 channels.")
                                    .arg(_channelCount).arg(minChannelCount));
        }
        return false;
    }
    return true;
}

bool RadioComponentController::morvikPreCalibration()
{
    if (!_checkReceiver()) {
        return false;
    }
    // Only gives the instruction; the vehicle is not asked to calibrate until
    // morvikStartCalibration.
    _say(tr("Center all sticks and move buttons to their max side and then click the ok button to start calibration."));
    return true;
}

void RadioComponentController::morvikStartCalibration()
{
    // Checked again, since the receiver may have been lost after the preparation step.
    if (_checkReceiver() && _radioVehicle) {
        _radioVehicle->startCalibration(Vehicle::CalRadio);
    }
}

void RadioComponentController::morvikStopCalibration()
{
    // The page follows the vehicle: it leaves the step display once the
    // vehicle stops reporting that it calibrates.
    if (_radioVehicle) {
        _radioVehicle->stopCalibration();
    }
}

// Follows the vehicle's progress reports. From idle, a report of 0 activates the display and shows
// step 0, then 1 shows step 1, and a repeated 1 is ignored. Reports of another kind, or while the
// heartbeat does not say calibrating, are dropped.
void RadioComponentController::_calibrationProgressChanged(mavlink_command_ack_t& ack)
{
    if (!_calibrating() || ack.result_param2 != radioCalibrationKind) {
        return;
    }
    if (_step < 0) {
        _setCalibrationActive(true);
    }
    const int progress = ack.progress;
    if (progress == _step) {
        return;
    }
    // Progress 0 is a beginning only when no step is active. Later it is announced as a
    // cancellation, and the step stays until the timer sees that the vehicle has stopped
    // calibrating.
    if (_step == noStep || progress != 0) {
        _step = progress;
        _showCalibrationStep();
        qCDebug(RadioComponentControllerLog) << "extChanels " << _step;
    } else {
        _say(tr("Calibration cancel"));
    }
}

void RadioComponentController::_showCalibrationStep()
{
    // The number comes from the vehicle, so it is checked before it indexes the table. A progress
    // without an entry leaves the previous instruction in place.
    if (_step < 0 || _step >= stepCount) {
        return;
    }
    const Step& step = steps[_step];
    _say(tr(step.spoken));
    _setStatus(tr(step.shown ? step.shown : step.spoken));
    // The targets are replaced before helpStateChanged, so the page reads the new positions when
    // it reacts.
    std::copy(std::begin(step.targets), std::end(step.targets), std::begin(_helpTargets));
    _helpEnabled = true;
    emit helpStateChanged();
}

// Switches the buttons both ways, but only the inactive case resets state. On activation the step
// and help targets are left to _calibrationProgressChanged, which fills them right afterwards.
void RadioComponentController::_setCalibrationActive(bool active)
{
    _setEnabled(_nextButton, !active);
    _setEnabled(_cancelButton, active);
    if (active) {
        return;
    }
    _step        = noStep;
    _helpEnabled = false;
    std::fill(std::begin(_helpTargets), std::end(_helpTargets), 50.0);
    emit helpStateChanged();
    _setStatus(tr(idleText));
}

void RadioComponentController::_staticTimerEngaged()
{
    // A step was active but the heartbeat no longer reports calibration, so it is over. Success is
    // announced only if the last step was stepDone; otherwise the display resets without a word.
    if (_step >= 0 && !_calibrating()) {
        if (_step == stepDone) {
            _say(tr("Calibration success"));
        }
        _setCalibrationActive(false);
    }
    // Runs right after a reset as well, and on each idle tick, so a status item that the page sets
    // late still receives its text.
    if (_step < 0) {
        _setStatus(tr(idleText));
    }
}

//-----------------------------------------------------------------------------
// Live channels

void RadioComponentController::_rcChannelsChanged(int channelCount, int pwmValues[maxRawChannels])
{
    // The count is kept as reported, because _checkReceiver shows it to the operator; only the
    // loop below uses a limited one.
    _channelCount = channelCount;
    emit channelCountChanged(channelCount);

    bool received = false;
    const int count = qBound(0, channelCount, int(maxRawChannels));
    for (int i = 0; i < count; ++i) {
        // -1 marks a channel without a value. If all channels are like this, the receiver counts
        // as not detected.
        if (pwmValues[i] == -1) {
            continue;
        }
        received = true;
        qCDebug(RadioComponentControllerVerboseLog) << "Raw value" << i << pwmValues[i];
        emit channelRCValueChanged(i, pwmValues[i]);
    }
    _rcReceived = received;
}

void RadioComponentController::_rcChannelScaledChanged(int channelCount, double values[maxScaledChannels])
{
    _calibratedChannelCount = channelCount;
    emit calibratedChanCountChanged();

    // Limits the count to the array size, so a larger or negative report can't lead outside it.
    const int count = qBound(0, channelCount, int(maxScaledChannels));
    for (int i = 0; i < count; ++i) {
        // Cuts toward zero, so 49.9 is shown as 49. The zone below is computed from the
        // untruncated value.
        _functionValues[i] = std::trunc(values[i]);
        _emitFunctionValueChanged(i);
    }
    if (count == 0) {
        return;
    }

    const double button1 = values[buttonOneFunction];
    if (button1 < 0) {
        _flightModeZone = -1;
        return;
    }
    // Bounds computed as the vehicle does, so a value on a bound falls into
    // the same (upper) zone on both sides.
    const double zoneWidth = 100.0 * (1.0 / flightModeZones);
    // The last bound that is reached wins. With zones about 16.67 wide, a value of 40 passes the
    // first two bounds but not 50, giving zone 2. A value of 100 ends in zone 5, the highest.
    int zone = 0;
    for (int k = 1; k < flightModeZones; ++k) {
        if (button1 >= zoneWidth * k) {
            zone = k;
        }
    }
    _flightModeZone = zone;
    emit flightModeZoneChanged();
}

// The order is that of the scaled channels and of the step targets: throttle, yaw, pitch, roll,
// then buttons 1 to 4.
void RadioComponentController::_emitFunctionValueChanged(int index)
{
    const double value = _functionValues[index];
    switch (index) {
    case 0: emit throttleChannelRCValueChanged(value); break;
    case 1: emit yawChannelRCValueChanged(value); break;
    case 2: emit pitchChannelRCValueChanged(value); break;
    case 3: emit rollChannelRCValueChanged(value); break;
    case 4: emit button1ChannelRCValueChanged(value); break;
    case 5: emit button2ChannelRCValueChanged(value); break;
    case 6: emit button3ChannelRCValueChanged(value); break;
    case 7: emit button4ChannelRCValueChanged(value); break;
    default: break;
    }
}

//-----------------------------------------------------------------------------
// Switch functions

const QList<int>& RadioComponentController::_codes(int function) const
{
    // Functions 0 to 5 take flight mode codes, 6 and 7 take button codes, and 8 takes safety
    // codes.
    if (function < 6) {
        return _flightModeCodes;
    }
    return function < 8 ? _buttonModeCodes : _safetyModeCodes;
}

// Each function has its own signal, so only the property that changed is read again.
void RadioComponentController::_emitFunctionChanged(int index)
{
    switch (index) {
    case 0: emit flightMode1Changed(); break;
    case 1: emit flightMode2Changed(); break;
    case 2: emit flightMode3Changed(); break;
    case 3: emit flightMode4Changed(); break;
    case 4: emit flightMode5Changed(); break;
    case 5: emit flightMode6Changed(); break;
    case 6: emit missionButtonChanged(); break;
    case 7: emit rtLButtonChanged(); break;
    case 8: emit safetyButtonChanged(); break;
    default: break;
    }
}

// Changes only the wanted code and tells the page; the vehicle learns of it when writeModes runs.
void RadioComponentController::_setDesired(int function, int code)
{
    _desired[function] = code;
    _emitFunctionChanged(function);
}

void RadioComponentController::_setDesiredIndex(int function, int index)
{
    const QList<int>& codes = _codes(function);
    // An index outside the list, such as -1 for no selection, is ignored. For function 6, index 4
    // is code 12, "button2 changed".
    if (index >= 0 && index < codes.size()) {
        _setDesired(function, codes.at(index));
    }
}

int RadioComponentController::_functionIndex(QObject* fact) const
{
    for (int i = 0; i < functionCount; ++i) {
        // The null test keeps a null sender from matching a function that has no fact.
        if (_facts[i] && _facts[i] == fact) {
            return i;
        }
    }
    return -1;
}

void RadioComponentController::_modeParamChanged(const QVariant& value)
{
    // sender() works only while a signal is being delivered, so this slot must not be called
    // directly.
    const int i = _functionIndex(sender());
    if (i < 0) {
        return;
    }
    // Only the current code follows the vehicle. The desired one is kept, so a refused value still
    // differs and is sent again by the next write.
    _current[i] = value.toInt();
    _emitFunctionChanged(i);
}

bool RadioComponentController::_echoMatches(Fact* fact, const QVariant& echoed, int written) const
{
    if (fact->type() == FactMetaData::valueTypeFloat || fact->type() == FactMetaData::valueTypeDouble) {
        const double value = echoed.toDouble();
        // qFuzzyCompare does not work against zero, and 0 is a valid code. Adding 1 to both sides
        // avoids this: written 0 and echoed 0.0 compare as 1.0 and 1.0.
        return qFuzzyCompare(1.0 + value, 1.0 + double(written));
    }
    bool ok = false;
    const qlonglong value = echoed.toLongLong(&ok);
    // An echo that can't be converted to a number is no match.
    return ok && value == written;
}

// Sends the functions whose desired code differs from the current one and gathers one confirmation
// bit for each function. It returns at once; _waitParamWriteSignal or _waitParamTimeOut finishes
// the write.
void RadioComponentController::writeModes()
{
    // One write at a time: a second request while the first waits would count
    // the first one's echoes twice.
    if (_writeTimer.isActive()) {
        qCDebug(RadioComponentControllerLog) << "writeModes ignored: a write is pending";
        return;
    }

    _writeAckMask = 0;
    for (int i = 0; i < functionCount; ++i) {
        Fact* fact = _facts[i];
        // A function without a fact is reported and never gets its bit, so it can't pass for a
        // saved one.
        if (!fact) {
            _reportMissingParameter(-1, functionParameterNames().at(i));
            continue;
        }
        // Stays disabled until the write is confirmed or times out, which shows the operator that
        // it is pending.
        _setEnabled(_writeButton, false);
        // Nothing to send, so it counts as confirmed. Function 2 sets bit 1 << 2, which is 4.
        if (_current[i] == _desired[i]) {
            _writeAckMask |= 1 << i;
            continue;
        }
        // Connected before the value is sent, so a prompt echo can't be missed. The unique
        // connection keeps one echo from being handled twice.
        connect(fact, &Fact::vehicleUpdated, this, &RadioComponentController::_waitParamWriteSignal, Qt::UniqueConnection);
        fact->forceSetRawValue(_desired[i]);
    }

    // Everything already matched, so no echo will come and the timer must not start.
    if (_writeAckMask == allConfirmedMask) {
        _writeAckMask = 0;
        _setEnabled(_writeButton, true);
        return;
    }
    _writeTimer.start();
}

// Handles the echo of one written function. Its bit is set only if the vehicle reports the desired
// code, and the bit that completes the mask ends the write.
void RadioComponentController::_waitParamWriteSignal(const QVariant& value)
{
    const int i = _functionIndex(sender());
    if (i < 0) {
        return;
    }
    // A vehicle that clamps or refuses the value echoes something else: that
    // is no confirmation, and the timeout reports the failure.
    if (!_echoMatches(_facts[i], value, _desired[i])) {
        qCDebug(RadioComponentControllerLog) << "Write of" << functionParameterNames().at(i)
                                             << "answered with" << value << "instead of" << _desired[i];
        return;
    }
    _writeAckMask |= 1 << i;
    // Only this slot is detached. _modeParamChanged stays connected and goes on tracking later
    // updates.
    disconnect(_facts[i], &Fact::vehicleUpdated, this, &RadioComponentController::_waitParamWriteSignal);
    if (_writeAckMask == allConfirmedMask) {
        // Stopped first, so the timeout can't report a failure after success. An inactive timer
        // also lets writeModes accept the next request.
        _writeTimer.stop();
        _writeAckMask = 0;
        _say(tr("parameters save success"));
        _setEnabled(_writeButton, true);
    }
}

// Detaches the facts that have not answered. Those already confirmed are detached too, and
// disconnecting them again does no harm.
void RadioComponentController::_stopWaitingForEchoes()
{
    for (Fact* fact : _facts) {
        if (fact) {
            disconnect(fact, &Fact::vehicleUpdated, this, &RadioComponentController::_waitParamWriteSignal);
        }
    }
}

// Ends a write that was not fully confirmed in time. The failure is both shown and spoken, and
// values already accepted by the vehicle are not taken back.
void RadioComponentController::_waitParamTimeOut()
{
    if (_writeAckMask != allConfirmedMask) {
        if (VntApplication* app = vntApp()) {
            app->showAppMessage(tr("parameters save failed"));
        }
        // A late echo must not set bits in a later write. It still updates the current code
        // through _modeParamChanged, so the next write counts that function as done.
        _stopWaitingForEchoes();
        _say(tr("parameters save failed"));
    }
    _writeAckMask = 0;
    // Enabled again so that the operator can retry; only functions that still differ are sent
    // then.
    _setEnabled(_writeButton, true);
}
