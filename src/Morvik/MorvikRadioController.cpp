/*
 * Turns the active vehicle's signals into the state and notifications of the radio setup page, and
 * writes the operator's choices back as parameters. Channel messages refresh the stored values,
 * the connected and calibrated flags and the mode-switch zone, while a restarting watchdog clears
 * the connected flag when raw channels stop. Calibration steps arrive with command
 * acknowledgements, but its end is found by a poll of the heartbeat state. Parameter writes share
 * one pending mask, one set of expected values and one time-out: an echo clears its bit, and the
 * outcome is announced when the mask is empty or time runs out.
 */
#include "MorvikRadioController.h"

#include "AudioOutput.h"
#include "Fact.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include "mavlink_msg_command_ack.h"

#include <QQmlEngine>
#include <QSettings>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

VNT_LOGGING_CATEGORY(MorvikRadioControllerLog, "MorvikRadioControllerLog")

namespace {

constexpr int kRadioDefaultComponent = -1;
constexpr int kMavStateCalibrating   = 2;   // MAV_STATE_CALIBRATING

// Whether the value a vehicle echoed is the one written (the fact converts
// the written value to the parameter's type; the echo comes in that type).
bool radioSameValue(const QVariant& echoed, const QVariant& written)
{
    if (echoed == written) {
        return true;
    }
    // Values of different types still match when both convert to the same number, as an integer 64
    // and a double 64.0 do. If either side does not convert, the echo counts as different.
    bool okA = false;
    bool okB = false;
    const double a = echoed.toDouble(&okA);
    const double b = written.toDouble(&okB);
    return okA && okB && a == b;
}

} // namespace

// The order is a contract: a position here is also the position in paramsCur and paramsToSet and
// the bit number in the pending mask. "MFunc_RTLBt" at index 7, for example, is bit 0x80. The
// length must stay equal to functionCount, and "MFunc_Configs" must stay at configsIndex.
const QStringList& MorvikRadioController::functionParameters()
{
    static const QStringList names = {
        QStringLiteral("MFunc_Bt1AF1"), QStringLiteral("MFunc_Bt1AF2"), QStringLiteral("MFunc_Bt1AF3"),
        QStringLiteral("MFunc_Bt1AF4"), QStringLiteral("MFunc_Bt1AF5"), QStringLiteral("MFunc_Bt1AF6"),
        QStringLiteral("MFunc_MissionBt"), QStringLiteral("MFunc_RTLBt"), QStringLiteral("MFunc_SafeBt"),
        QStringLiteral("MFunc_Configs"),
    };
    return names;
}

MorvikRadioController::MorvikRadioController(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    _caliStyleList = QStringList{ tr("American Mode"), tr("Japanese Mode"), tr("Chinese Mode") };

    // Each list of labels pairs by position with its list of values, so an entry added, removed or
    // moved in one needs the same change in the other. "Mission" at index 8, for example, stands
    // for the parameter value 22.
    _flightModes = QStringList{ tr("no change"), tr("Altitude"), tr("Position"), tr("Position(Avoidance)"), tr("Headless"),
                                tr("Headless(Avoidance)"), tr("Track"), tr("Circle"), tr("Mission"), tr("ReturnHome"),
                                tr("Offboard") };
    _flightModesValue = QList<int>{ 0, 1, 2, 11, 12, 13, 3, 5, 22, 23, 10 };
    _buttonModes = QStringList{ tr("none"), tr("button2 pressed"), tr("button3 pressed"), tr("button4 pressed"),
                                tr("button2 change"), tr("button3 change"), tr("button4 change") };
    _buttonModesValue = QList<int>{ 0, 2, 3, 4, 12, 13, 14 };
    _safetyButtonModes = QStringList{ tr("none"), tr("button2 pressed"), tr("button3 pressed"), tr("button4 pressed"),
                                      tr("Throttle and yaw min") };
    _safetyButtonValue = QList<int>{ 0, 2, 3, 4, 10 };

    // Both lists get their full length here because _readFunctions() assigns by index, and their
    // setters refuse a list of another length.
    for (int i = 0; i < functionCount; ++i) {
        _paramsCur.append(0);
        _paramsToSet.append(0);
    }
    // The arrays have no initialiser of their own. -1 is what rawChannelValue() and
    // calibratedChannelValue() return for a channel without a value.
    _rcRawValues.fill(-1);
    _rcCalibratedValues.fill(-1);

    _calibrationTimer.setInterval(calibrationPollMsecs);
    _rcWatchdog.setInterval(rcWatchdogMsecs);
    _saveTimeout.setSingleShot(true);
    // A coarse timer may end a 5000 ms wait 250 ms early.
    _saveTimeout.setTimerType(Qt::PreciseTimer);
    connect(&_saveTimeout, &QTimer::timeout, this, &MorvikRadioController::_waitParamTimeOut);

    // Keeps a QML engine from taking ownership of this object and deleting it when its garbage
    // collector runs.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<MorvikRadioController>("Vantora.MorvikRadioController", 1, 0, "MorvikRadioController",
                                                      QStringLiteral("Reference only"));
    _caliStyle = _loadCaliStyle();
}

MorvikRadioController::~MorvikRadioController()
{
    for (int i = 0; i < functionCount; ++i) {
        _stopWatching(i);
    }
}

// Both timers repeat for as long as the object lives, with or without a vehicle, so their slots
// must cope with finding none. Their connections are unique, so a second call would not make a
// slot run twice per tick.
void MorvikRadioController::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    if (MultiVehicleManager* manager = toolbox ? toolbox->multiVehicleManager() : nullptr) {
        connect(manager, &MultiVehicleManager::activeVehicleAvailableChanged, this,
                &MorvikRadioController::activeVehicleAvailableChanged);
    }
    connect(&_calibrationTimer, &QTimer::timeout, this, &MorvikRadioController::calibrationSuccess, Qt::UniqueConnection);
    _calibrationTimer.start();
    connect(&_rcWatchdog, &QTimer::timeout, this, &MorvikRadioController::connectedTimerSlot, Qt::UniqueConnection);
    _rcWatchdog.start();
}

// Looked up afresh on each call, since the active vehicle can change between two signals. Callers
// must expect null.
Vehicle* MorvikRadioController::_activeVehicle() const
{
    MultiVehicleManager* manager = _toolbox ? _toolbox->multiVehicleManager() : nullptr;
    return manager ? manager->activeVehicle() : nullptr;
}

// Null also covers a vehicle that does not have the parameter, or not yet; asking
// parameterExists() first avoids requesting an unknown one. The index must be below functionCount.
Fact* MorvikRadioController::_fact(int index) const
{
    Vehicle* vehicle = _activeVehicle();
    ParameterManager* parameters = vehicle ? vehicle->parameterManager() : nullptr;
    const QString& name = functionParameters().at(index);
    if (!parameters || !parameters->parameterExists(kRadioDefaultComponent, name)) {
        return nullptr;
    }
    return parameters->getParameter(kRadioDefaultComponent, name);
}

void MorvikRadioController::_say(const QString& text)
{
    if (_toolbox && _toolbox->audioOutput()) {
        _toolbox->audioOutput()->say(text);
    }
}

void MorvikRadioController::activeVehicleAvailableChanged(bool available)
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle || vehicle->isOfflineEditingVehicle()) {
        return;
    }
    // The connections are unique, so a repeated announcement of the same vehicle does not make the
    // handlers run twice per message.
    if (available) {
        connect(vehicle->parameterManager(), &ParameterManager::parametersReadyChanged, this,
                &MorvikRadioController::parametersReadyChanged, Qt::UniqueConnection);
        connect(vehicle, &Vehicle::rcChannelsChanged, this, &MorvikRadioController::_rcRawDataHandler, Qt::UniqueConnection);
        connect(vehicle, &Vehicle::rcChannelScaledChanged, this, &MorvikRadioController::_rcCalibratedDataHandler,
                Qt::UniqueConnection);
        _connectedVehicle = vehicle;
    } else {
        disconnect(vehicle->parameterManager(), &ParameterManager::parametersReadyChanged, this,
                   &MorvikRadioController::parametersReadyChanged);
        disconnect(vehicle, &Vehicle::rcChannelsChanged, this, &MorvikRadioController::_rcRawDataHandler);
        disconnect(vehicle, &Vehicle::rcChannelScaledChanged, this, &MorvikRadioController::_rcCalibratedDataHandler);
        _connectedVehicle = nullptr;
        // No channel message will come from this vehicle to correct the flags, so both are cleared
        // here instead of leaving the connected flag to the watchdog.
        setIsRcConnected(false);
        setIsRcCalibrated(false);
    }
}

// ---------------------------------------------------------------------------
// Channels

void MorvikRadioController::_rcRawDataHandler(int channelCount, int pwmValues[18])
{
    // The count is kept as reported, even above maxChannels; just the loop below is limited to the
    // size of the arrays.
    if (channelCount != _channelCount) {
        _channelCount = channelCount;
        emit channelCountChanged(channelCount);
    }
    _rcRawValueList.clear();
    const int used = std::min(channelCount, static_cast<int>(maxChannels));
    for (int i = 0; i < used; ++i) {
        const int value = pwmValues[i];
        // -1 marks an unused channel. It is left out of the list, so list positions are not
        // channel numbers: 1500, -1, 1200 gives the list 1500, 1200, while channelRCValueChanged()
        // still names channel 2 for the 1200. The stored value of a skipped channel stays as it
        // was.
        if (value == -1) {
            continue;
        }
        setIsRcConnected(true);
        _rcRawValues[static_cast<size_t>(i)] = value;
        emit channelRCValueChanged(i, value);
        _rcRawValueList.append(value);
        // Restarting the timer begins a new full wait. Messages that hold nothing but unused
        // channels do not reach this line, so they cannot keep the transmitter marked as
        // connected.
        _rcWatchdog.start();
    }
    emit rcRawValueChanged(channelCount, _rcRawValueList);
}

// Reached when rcWatchdogMsecs pass without a used channel. The timer goes on repeating, but later
// ticks change nothing because the setter ignores an equal value.
void MorvikRadioController::connectedTimerSlot()
{
    setIsRcConnected(false);
}

int MorvikRadioController::zoneOfValue(double percent)
{
    if (percent < 0) {
        return -1;
    }
    // The switch's range in six equal parts; the bounds in double precision
    // as the flight controller computes them (3 × b falls just below 50).
    const double b = (1.0 / 6.0) * 100.0;
    int zone = 0;
    // The highest bound reached wins. With bounds near 16.67, 33.33, 50, 66.67 and 83.33, a value
    // of 40 passes the first two and gives zone 2, exactly 50 gives zone 3, and 100 or more stays
    // in zone 5.
    for (int k = 1; k < modeSwitchZones; ++k) {
        if (percent >= k * b) {
            zone = k;
        }
    }
    return zone;
}

void MorvikRadioController::_rcCalibratedDataHandler(int channelCount, double pwmValues[18])
{
    _calibratedChanCount = channelCount;
    emit calibratedChanCountChanged();

    _rcCalibratedValueList.clear();
    const int used = std::min(channelCount, static_cast<int>(maxChannels));
    for (int i = 0; i < used; ++i) {
        // The fraction is dropped for display: 49.9 is stored as 49. Unlike the raw list, this one
        // keeps unused entries, so a list position is the channel index.
        const int value = static_cast<int>(pwmValues[i]);   // towards zero
        setIsRcCalibrated(true);
        _rcCalibratedValues[static_cast<size_t>(i)] = value;
        _rcCalibratedValueList.append(value);
    }
    int count = channelCount;
    // Short lists are filled with -1 so that readers can index the first minCalibratedEntries
    // positions: five channels give five values and three times -1.
    if (count < minCalibratedEntries) {
        while (_rcCalibratedValueList.size() < minCalibratedEntries) {
            _rcCalibratedValueList.append(-1);
        }
        count = minCalibratedEntries;
    }
    emit rcCalibratedValueChanged(count + 1, _rcCalibratedValueList);

    // The zone comes from the unrounded value. At 16.9 the switch is in zone 1, while the stored
    // 16 would give zone 0.
    const int zone = zoneOfValue(pwmValues[modeSwitchChannel]);
    if (zone < 0) {
        _flightModeZone = -1;
        return;
    }
    _flightModeZone = zone;
    emit flightModeZoneChanged();
}

// ---------------------------------------------------------------------------
// Calibration

void MorvikRadioController::startCalibration()
{
    Vehicle* vehicle = _activeVehicle();
    if (!_isRcConnected || !vehicle) {
        return;
    }
    // Connected before the command goes out so that the first report is not missed. The connection
    // outlives a calibration that ends by itself, and being unique it is not doubled by the next
    // start.
    connect(vehicle, &Vehicle::calibrationCmdACKChanged, this, &MorvikRadioController::_calibrationProgressChanged,
            Qt::UniqueConnection);
    vehicle->startCalibration(Vehicle::CalRadio);
}

void MorvikRadioController::_calibrationProgressChanged(mavlink_command_ack_t& ack)
{
    Vehicle* vehicle = _activeVehicle();
    // Acknowledgements of other commands arrive through the same signal; the calibrating state and
    // the report mark together single out those of a radio calibration.
    if (!vehicle || vehicle->heartbeatSystemStatus() != kMavStateCalibrating || ack.result_param2 != radioCalibrationReport) {
        return;
    }
    const int step = ack.progress;
    if (step == _currentStep) {
        return;
    }
    // Step 0 has two meanings. With no calibration followed (-1) it is the first step and is
    // recorded; after step 3, for example, it means the calibration was abandoned. Repeated
    // reports of the same step have already returned above.
    if (_currentStep == -1 || step != 0) {
        qCDebug(MorvikRadioControllerLog) << "Radio calibration step" << step;
        _currentStep = step;
        emit currentStepChanged();
        return;
    }
    // Step 0 while running: the flight controller abandoned the calibration.
    _endCalibration();
}

void MorvikRadioController::_endCalibration()
{
    _currentStep = -1;
    emit currentStepChanged();
    _say(tr("Calibration cancel").toLower());
}

// Runs at each tick of the poll timer, not just on success. A calibration counts as over when a
// step has been recorded but the heartbeat no longer shows the calibrating state; with
// _currentStep at -1 there is nothing to decide.
void MorvikRadioController::calibrationSuccess()
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle || _currentStep < 0 || vehicle->heartbeatSystemStatus() == kMavStateCalibrating) {
        return;
    }
    if (_currentStep <= lastStickStep) {
        // The flight controller left calibrating before the sticks were
        // done: it gave the calibration up, nothing was stored.
        _endCalibration();
        return;
    }
    _say(tr("calibration success").toLower());
    // Back to -1 so that the next poll, half a second later, does not announce the same
    // calibration again.
    _currentStep = -1;
    emit currentStepChanged();
    QSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    settings.setValue(QLatin1String(caliStyleKey), _caliStyle);
}

void MorvikRadioController::stopCalibration()
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle) {
        return;
    }
    // Disconnected before the stop command so that a late report cannot set a step again after
    // _endCalibration() has reset it. startCalibration() connects anew.
    disconnect(vehicle, &Vehicle::calibrationCmdACKChanged, this, &MorvikRadioController::_calibrationProgressChanged);
    vehicle->stopCalibration();
    _endCalibration();
}

void MorvikRadioController::audioOutputSay(QString str)
{
    if (_isRcConnected && _activeVehicle()) {
        _say(str.toLower());
    }
}

int MorvikRadioController::_loadCaliStyle() const
{
    QSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    return settings.value(QLatin1String(caliStyleKey), 0).toInt();
}

void MorvikRadioController::requestRcStreamRate(int rate, bool sendMultiple)
{
    if (Vehicle* vehicle = _activeVehicle()) {
        // Clamped before the narrowing, which would otherwise wrap: 70000 becomes 65535 here, not
        // 4464, and a negative rate becomes 0.
        const auto streamRate = static_cast<unsigned short>(std::clamp(rate, 0, 0xFFFF));
        vehicle->requestDataStreamThroughMSgID(rcChannelsMsgId, streamRate, sendMultiple);
        vehicle->requestDataStreamThroughMSgID(rcChannelsScaledMsgId, streamRate, sendMultiple);
    }
    // Done even without a vehicle, and signalled even when the stored style equals the current
    // one.
    _caliStyle = _loadCaliStyle();
    emit caliStyleChanged();
}

// ---------------------------------------------------------------------------
// Plain properties

void MorvikRadioController::setCurrentStep(int step)
{
    if (_currentStep != step) {
        _currentStep = step;
        emit currentStepChanged();
    }
}

void MorvikRadioController::setChannelCount(int count)
{
    if (_channelCount != count) {
        _channelCount = count;
        emit channelCountChanged(count);
    }
}

void MorvikRadioController::setIsRcConnected(bool connected)
{
    if (_isRcConnected != connected) {
        _isRcConnected = connected;
        emit isRcConnectedChanged();
    }
}

void MorvikRadioController::setIsRcCalibrated(bool calibrated)
{
    if (_isRcCalibrated != calibrated) {
        _isRcCalibrated = calibrated;
        emit isRcCalibratedChanged();
    }
}

void MorvikRadioController::setCaliStyle(CalibStyleEnum style)
{
    if (_caliStyle != style) {
        _caliStyle = style;
        emit caliStyleChanged();
    }
}

void MorvikRadioController::setFlightModeZone(int zone)
{
    if (_flightModeZone != zone) {
        _flightModeZone = zone;
        emit flightModeZoneChanged();
    }
}

void MorvikRadioController::setCalibratedChanCount(int count)
{
    if (_calibratedChanCount != count) {
        _calibratedChanCount = count;
        emit calibratedChanCountChanged();
    }
}

// A list of the wrong length is ignored without a signal, because other methods index it up to
// functionCount - 1.
void MorvikRadioController::setParamsCur(const QList<int>& values)
{
    if (_paramsCur != values && values.size() == functionCount) {
        _paramsCur = values;
        emit paramsCurChanged();
    }
}

void MorvikRadioController::setParamsToSet(const QList<int>& values)
{
    if (_paramsToSet != values && values.size() == functionCount) {
        _paramsToSet = values;
        emit paramsToSetChanged();
    }
}

// ---------------------------------------------------------------------------
// Switch and button functions: reading

void MorvikRadioController::_deriveSignalLoss(unsigned configs)
{
    _signalLostInMunalFlight   = (configs & manualSignalLostBit) ? 1 : 0;
    _signalLostInMissionFlight = (configs & missionSignalLostBit) ? 1 : 0;
    emit modeConfigChanged();
}

// Gives both lists the same values, so wanted choices not yet saved are lost and a save straight
// afterwards finds nothing to write. A missing parameter reads as 0. Without withSignalLoss the
// two signal-loss choices stay as they are.
void MorvikRadioController::_readFunctions(bool withSignalLoss)
{
    for (int i = 0; i < functionCount; ++i) {
        Fact* fact = _fact(i);
        const int value = fact ? fact->rawValue().toInt() : 0;
        _paramsCur[i]   = value;
        _paramsToSet[i] = value;
        if (withSignalLoss && i == configsIndex) {
            _deriveSignalLoss(fact ? fact->rawValue().toUInt() : 0u);
        }
    }
    // Signalled once after the loop, so listeners see complete lists and not a mix of old and new
    // entries.
    emit paramsCurChanged();
    emit paramsToSetChanged();
}

void MorvikRadioController::parametersReadyChanged(bool ready)
{
    if (ready) {
        _readFunctions(true);
    }
}

void MorvikRadioController::readAllParameters()
{
    if (_activeVehicle()) {
        _readFunctions(true);
    }
}

void MorvikRadioController::parametersRead()
{
    // Without a vehicle there is nothing read to announce.
    if (!_activeVehicle()) {
        return;
    }
    _readFunctions(false);
    _say(tr("parameters read success"));
    emit parametersStatusChanged(0, true);
}

// ---------------------------------------------------------------------------
// Switch and button functions: writing

void MorvikRadioController::_stopWatching(int index)
{
    const auto slot = static_cast<size_t>(index);
    if (_pendingFact[slot]) {
        disconnect(_pendingFact[slot], &Fact::vehicleUpdated, this, &MorvikRadioController::_waitParamWriteSignal);
    }
    _pendingFact[slot] = nullptr;
    _expectedValue[slot] = QVariant();
    _pendingMask &= ~(1 << index);
}

void MorvikRadioController::_writeFunction(int index, Fact* fact, const QVariant& value)
{
    const auto slot = static_cast<size_t>(index);
    // Unique because the same function may be written again while its earlier echo is still
    // awaited. The newer expected value then replaces the older one.
    connect(fact, &Fact::vehicleUpdated, this, &MorvikRadioController::_waitParamWriteSignal, Qt::UniqueConnection);
    _pendingFact[slot] = fact;
    _pendingMask |= 1 << index;
    fact->forceSetRawValue(value);
    // Read back from the fact, not taken from value, because the echo is compared in the
    // parameter's own type.
    _expectedValue[slot] = fact->rawValue();
}

void MorvikRadioController::_startSaveTimeout()
{
    // The wait grows with the number of set bits up to the cap: one write gets 2000 ms, two get
    // 4000 ms, three or more get 5000 ms. Starting a running timer restarts it, so writes already
    // waiting get the new time too.
    int pending = 0;
    for (int i = 0; i < functionCount; ++i) {
        pending += (_pendingMask >> i) & 1;
    }
    _saveTimeout.start(std::min(pending * saveTimeoutPerWriteMsecs, saveTimeoutCapMsecs));
    qCDebug(MorvikRadioControllerLog) << "Waiting" << _saveTimeout.interval() << "ms for" << pending << "writes";
}

void MorvikRadioController::parametersSave()
{
    // A save supersedes the one still waiting: its echoes and its time-out
    // no longer decide anything.
    _saveTimeout.stop();
    for (int i = 0; i < functionCount; ++i) {
        _stopWatching(i);
    }
    _pendingMask = 0;
    if (!_activeVehicle()) {
        return;
    }
    for (int i = 0; i < functionCount; ++i) {
        Fact* fact = _fact(i);
        // Just the differences are written, and a function the vehicle does not have is skipped,
        // so it cannot hold up the save until the time-out.
        if (fact && _paramsToSet[i] != _paramsCur[i]) {
            _writeFunction(i, fact, _paramsToSet[i]);
        }
    }
    if (_pendingMask != 0) {
        _startSaveTimeout();
    } else {
        // Nothing had to be written, so no echo will come to report the outcome; it is signalled
        // at once, without speech.
        emit parametersStatusChanged(1, true);
    }
}

void MorvikRadioController::_setSignalLostBit(int value, unsigned bit, int& property)
{
    property = value;
    Fact* fact = _fact(configsIndex);
    if (!fact) {
        return;
    }
    // Starts from the whole current value so that the other bits survive: with 0x02 held, setting
    // bit 0x40 writes 0x42. If the bit already has the wanted state, nothing is written and no
    // wait begins.
    unsigned configs = fact->rawValue().toUInt();
    if (value == 1) {
        if (configs & bit) {
            return;
        }
        configs |= bit;
    } else if (value == 0) {
        if (!(configs & bit)) {
            return;
        }
        configs &= ~bit;
    } else {
        return;
    }
    // Other writes still waiting keep their bits: their outcome is reported too.
    _writeFunction(configsIndex, fact, configs);
    _startSaveTimeout();
}

void MorvikRadioController::setSignalLostInMunalFlight(int value)
{
    _setSignalLostBit(value, manualSignalLostBit, _signalLostInMunalFlight);
}

void MorvikRadioController::setSignalLostInMissionFlight(int value)
{
    _setSignalLostBit(value, missionSignalLostBit, _signalLostInMissionFlight);
}

void MorvikRadioController::_waitParamWriteSignal()
{
    // sender() names the fact only while this runs as a slot called by its signal, so the method
    // must not be called directly. The fact's name leads back to its index.
    auto* fact = qobject_cast<Fact*>(sender());
    const int index = fact ? functionParameters().indexOf(fact->name()) : -1;
    if (index >= 0) {
        const auto slot = static_cast<size_t>(index);
        // A mismatch leaves the bit pending and the connection in place, so a later matching echo
        // can still confirm the write before the time-out.
        if (_expectedValue[slot].isValid() && !radioSameValue(fact->rawValue(), _expectedValue[slot])) {
            // Another value than the one written (refused, or an older
            // answer): not confirmed.
            qCDebug(MorvikRadioControllerLog) << "Unconfirmed" << fact->name() << fact->rawValue() << "wanted" << _expectedValue[slot];
            return;
        }
        _stopWatching(index);
        disconnect(fact, &Fact::vehicleUpdated, this, &MorvikRadioController::_waitParamWriteSignal);
        // "MFunc_Configs" is written bit by bit, never through the lists.
        if (index != configsIndex) {
            _paramsCur[index] = _paramsToSet[index];
        }
    }
    emit paramsCurChanged();
    emit paramsToSetChanged();
    // Success needs each awaited echo: with mask 0x5, confirming index 0 leaves 0x4 and says
    // nothing, and confirming index 2 then empties the mask and ends the wait.
    if (_pendingMask == 0) {
        _saveTimeout.stop();
        _say(tr("parameters save success"));
        emit parametersStatusChanged(1, true);
    }
}

// One missing echo makes the whole save count as failed, yet functions confirmed before then keep
// their new current values.
void MorvikRadioController::_waitParamTimeOut()
{
    if (_pendingMask != 0) {
        const QString text = tr("parameters save failed");
        if (vntApp()) {
            vntApp()->showAppMessage(text);
        }
        for (int i = 0; i < functionCount; ++i) {
            // Tested per index because _stopWatching() clears the bits one by one as the loop
            // advances.
            if (!(_pendingMask & (1 << i))) {
                continue;
            }
            Fact* fact = _fact(i);
            _stopWatching(i);
            if (fact && i == configsIndex) {
                // The setter stored the operator's choice before any echo, so both choices are
                // derived again from the value the fact now holds, and the page is told.
                _deriveSignalLoss(fact->rawValue().toUInt());
            }
        }
        _say(text);
        emit parametersStatusChanged(1, false);
    }
    _pendingMask = 0;
}
