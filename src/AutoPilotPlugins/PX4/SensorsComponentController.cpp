/*
 * Drives the sensor calibration page from two sources: progress in the vehicle's command acks and
 * the system status in its heartbeat. A request from the page only sends a command; the first ack
 * with a new kind locks the buttons and sets up the display, and later acks update the bar and the
 * six sides. The end is found by a timer, which sees that the status has left calibrating and
 * takes the last progress as the verdict. _currentKind links these steps: it is set by the acks
 * and put back to -1 by the timer.
 */
#include "SensorsComponentController.h"

#include "ImuCalibrationFlags.h"
#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "SetupFeedback.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntLoggingCategory.h"

#include "mavlink_msg_command_ack.h"

VNT_LOGGING_CATEGORY(SensorsComponentControllerLog, "SensorsComponentControllerLog")

namespace {

constexpr int calibratingState = 2;     // MAV_STATE_CALIBRATING
constexpr int progressDone     = 100;

// The step state in the four bits starting at bit shift of result_param2.
uint32_t nibble(uint32_t stepStates, int shift)
{
    return (stepStates >> shift) & 0xFu;
}

bool stepDone(uint32_t state)       { return state == 0xFu; }
// A state of 0 is neither in progress nor done, 1 to 14 is in progress, and 15 is done.
bool stepInProgress(uint32_t state) { return state >= 1 && state <= 14; }

} // namespace

SensorsComponentController::SensorsComponentController(QObject* parent)
    : FactPanelController(parent)
{
    // A calibration left running (the page closed during one) is cancelled so
    // the page starts from a known state.
    if (_vehicleCalibrating()) {
        // _vehicleCalibrating() is false without a vehicle, so the pointer is valid here.
        _vehicle->stopCalibration();
    }

    if (_vehicle) {
        // The page shows what the vehicle last reported, not only from its next SYS_STATUS on.
        _imuFlagsChanged(_vehicle->imuCflags(), _vehicle->imuAflags());
        connect(_vehicle, &Vehicle::imuFlagsUpdated, this, &SensorsComponentController::_imuFlagsChanged);
        connect(_vehicle, &Vehicle::calibrationCmdACKChanged, this, &SensorsComponentController::_calibrationProgressChanged);
    }

    // The timer runs for as long as the controller exists, not just during a calibration;
    // _staticTimerEngaged returns at once when there is nothing to end.
    _staticTimer.setInterval(staticTimerMsecs);
    connect(&_staticTimer, &QTimer::timeout, this, &SensorsComponentController::_staticTimerEngaged);
    _staticTimer.start();
}

// Serves both the prompt before a start and the help text during the run. A kind without a text
// gives an empty string.
QString SensorsComponentController::instructionText(int kind)
{
    switch (kind) {
    case KindGyroscope:     return tr("Please place your vehicle on a surface and leave it still.");
    case KindCompass:       return tr("Please rotate your vehicle as many angles as possible.");
    case KindAccelerometer: return tr("Please place your vehicle on all six sides and hold it still for a few seconds. Tilt surface is also acceptable.");
    case KindLevelHorizon:  return tr("Please place your vehicle in its level flight position and leave still.");
    default:                return QString();
    }
}

QString SensorsComponentController::successText(int kind)
{
    switch (kind) {
    case KindGyroscope:     return tr("Gyroscope calibration success.");
    case KindCompass:       return tr("Compass calibration success.");
    case KindAccelerometer: return tr("Accelerometer calibration success.");
    case KindLevelHorizon:  return tr("Horizontal calibration success.");
    default:                return QString();
    }
}

bool SensorsComponentController::_vehicleCalibrating() const
{
    return _vehicle && _vehicle->heartbeatSystemStatus() == calibratingState;
}

//-----------------------------------------------------------------------------
// Operator requests

void SensorsComponentController::_preCalibrate(int kind)
{
    // This only shows the prompt. The calibration itself starts with a separate call to the
    // matching calibrate method.
    SetupFeedback::say(instructionText(kind) + tr(" Press ok to start calibration."));
}

void SensorsComponentController::preCalibrateCompass() { _preCalibrate(KindCompass); }
void SensorsComponentController::preCalibrateGyro()    { _preCalibrate(KindGyroscope); }
void SensorsComponentController::preCalibrateAccel()   { _preCalibrate(KindAccelerometer); }
void SensorsComponentController::preCalibrateLevel()   { _preCalibrate(KindLevelHorizon); }

// Sends the request and leaves the page as it is. Buttons, help text and sides change in
// _calibrationProgressChanged, once the vehicle reports progress.
void SensorsComponentController::_startCalibration(int calibrationType)
{
    if (!_vehicle) {
        return;
    }
    qCDebug(SensorsComponentControllerLog) << "Starting calibration" << calibrationType;
    _vehicle->startCalibration(static_cast<Vehicle::CalibrationType>(calibrationType));
}

void SensorsComponentController::calibrateCompass()  { _startCalibration(Vehicle::CalCompass); }
void SensorsComponentController::calibrateGyro()     { _startCalibration(Vehicle::CalGyro); }
void SensorsComponentController::calibrateAccel()    { _startCalibration(Vehicle::CalAccel); }
void SensorsComponentController::calibrateLevel()    { _startCalibration(Vehicle::CalLevel); }
void SensorsComponentController::calibrateAirspeed() { _startCalibration(Vehicle::CalAirspeed); }

void SensorsComponentController::cancelCalibration()
{
    // Stays true until _endCalibration clears it, which happens when the timer finds the
    // calibration over. The cancel button is disabled meanwhile, so the request is not repeated
    // from there.
    _waitingForCancel = true;
    emit waitingForCancelChanged();
    _setItemProperty(_cancelButton, "enabled", false);
    if (_vehicle) {
        _vehicle->stopCalibration();
    }
}

bool SensorsComponentController::usingUDPLink()
{
    VehicleLinkManager* links = _vehicle ? _vehicle->vehicleLinkManager() : nullptr;
    // The link is held weakly, so it may be gone by now; lock() then gives a null pointer and the
    // answer is false, as it is without a vehicle or a configuration. The shared pointer keeps the
    // link alive while its type is read.
    const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    return link && link->configuration() && link->configuration()->type() == LinkConfiguration::TypeUdp;
}

//-----------------------------------------------------------------------------
// What the vehicle reports

void SensorsComponentController::_imuFlagsChanged(uint32_t imuCflags, uint32_t imuAflags)
{
    using namespace ImuCalibrationFlags;
    // All six flags are rewritten before the single signal, so a handler does not see a mix of old
    // and new values.
    _accelPresent      = present(imuCflags, Accelerometers);
    _gyroPresent       = present(imuCflags, Gyroscopes);
    _magPresent        = present(imuCflags, Compasses);
    _accelCalCompleted = calibrated(imuCflags, imuAflags, Accelerometers);
    _gyroCalCompleted  = calibrated(imuCflags, imuAflags, Gyroscopes);
    _magCalCompleted   = calibrated(imuCflags, imuAflags, Compasses);
    emit imuFlagsChanged();
}

void SensorsComponentController::_calibrationProgressChanged(mavlink_command_ack_t& ack)
{
    // Acks count only while the heartbeat says calibrating. One that arrives before the status has
    // changed is dropped, and the page is set up by the next.
    if (!_vehicleCalibrating()) {
        return;
    }
    // The low byte of result_param2 is the kind, and the bits from 8 to 31 hold six step states of
    // four bits each. The value is made unsigned so that right shifts bring in zeros even when bit
    // 31 is set, as it is when the last state is 15.
    const auto stepStates = static_cast<uint32_t>(ack.result_param2);
    const int  kind       = static_cast<int>(stepStates & 0xFFu);
    // Kind 0 names no calibration; the timer likewise treats a _currentKind below 1 as nothing to
    // end.
    if (kind == 0) {
        return;
    }
    // Kept as a member because the timer later decides between success and cancellation from the
    // last value stored here.
    _progress = ack.progress;
    qCDebug(SensorsComponentControllerLog) << "Calibration progress kind" << kind << "progress" << _progress
                                           << "steps" << QString::number(stepStates >> 8, 16);

    // Since the timer puts _currentKind back to -1 at the end, running the same kind twice in a
    // row also starts over here. The reset has to come before the switch below, which checks the
    // active button and sets the sides that the reset has just overwritten.
    if (kind != _currentKind) {
        // A new calibration: the page starts over.
        _setButtonsEnabled(false);
        _setItemProperty(_cancelButton, "enabled", true);
        _resetSides();
        _setItemProperty(_progressBar, "value", 0.0);
        _currentKind = kind;
    }

    // The bar runs from 0 to 1, so a progress of 40 becomes 0.4.
    const double barValue = _progress / 100.0;
    switch (kind) {
    case KindGyroscope:
    case KindLevelHorizon: {
        // These two kinds need one position, so only the Down side is shown and the step states
        // are not read. The side stays in progress for the whole run, and its done flag must be
        // cleared because _resetSides sets it.
        _showKind(kind, kind == KindGyroscope ? _gyroButton : _levelButton, barValue);
        for (int side = Down; side < SideCount; ++side) {
            *_side(static_cast<Side>(side)).visible = side == Down;
        }
        _orientationCalDownSideInProgress = true;
        _orientationCalDownSideDone       = false;
        emit orientationCalSidesDoneChanged();
        emit orientationCalSidesVisibleChanged();
        emit orientationCalSidesInProgressChanged();
        break;
    }
    case KindCompass: {
        _showKind(kind, _compassButton, barValue);
        for (int side = Down; side < SideCount; ++side) {
            // The compass run shows two sides, both marked for rotation; the other four are hidden
            // and lose any rotate mark.
            const bool shown = side == Down || side == NoseDown;
            *_side(static_cast<Side>(side)).visible = shown;
            *_side(static_cast<Side>(side)).rotate  = shown;
        }
        // Down needs both the state at bit 20 and the one at bit 24 to be 15; with 15 and 7 it is
        // not done yet. NoseDown depends on the state at bit 28 alone.
        _orientationCalDownSideDone = stepDone(nibble(stepStates, 20)) && stepDone(nibble(stepStates, 24));
        if (stepDone(nibble(stepStates, 28))) {
            _orientationCalNoseDownSideDone       = true;
            _orientationCalNoseDownSideInProgress = false;
        } else {
            _orientationCalNoseDownSideDone       = false;
            _orientationCalNoseDownSideInProgress = nibble(stepStates, 8) != 0 || nibble(stepStates, 12) != 0;
        }
        // Uses the done flag computed above, so it must come after it: a finished side is not
        // shown as in progress, even though its state at bit 16 may still be nonzero.
        _orientationCalDownSideInProgress = !_orientationCalDownSideDone && nibble(stepStates, 16) != 0;
        emit orientationCalSidesDoneChanged();
        emit orientationCalSidesVisibleChanged();
        emit orientationCalSidesInProgressChanged();
        emit orientationCalSidesRotateChanged();
        break;
    }
    case KindAccelerometer: {
        _showKind(kind, _accelButton, barValue);
        // Each side has one state. If stepStates >> 8 is 0x0F5000, the state at bit 24 is 15 and
        // that at bit 20 is 5, so Down is done, Left is in progress and the other four have not
        // begun.
        struct { Side side; int shift; } const steps[] = {
            { TailDown, 8 }, { NoseDown, 12 }, { Right, 16 }, { Left, 20 }, { Down, 24 }, { UpsideDown, 28 },
        };
        for (const auto& step : steps) {
            const SideFlags flags = _side(step.side);
            const uint32_t  state = nibble(stepStates, step.shift);
            *flags.visible    = true;
            *flags.done       = stepDone(state);
            *flags.inProgress = stepInProgress(state);
        }
        emit orientationCalSidesDoneChanged();
        emit orientationCalSidesVisibleChanged();
        emit orientationCalSidesInProgressChanged();
        break;
    }
    default:
        // Another kind changes no side or help text, but _currentKind is already set, so the timer
        // still ends the run and enables the buttons again.
        break;
    }
}

void SensorsComponentController::_staticTimerEngaged()
{
    // Goes on only when acks have named a kind and the heartbeat has since left the calibrating
    // state.
    if (_currentKind < 1 || !_vehicle || _vehicleCalibrating()) {
        return;
    }
    // Only a last progress of exactly 100 is a success. A run that stopped at 95 is ended as
    // cancelled, whatever the reason.
    const bool success = _progress == progressDone;
    qCDebug(SensorsComponentControllerLog) << "Calibration ended, kind" << _currentKind << (success ? "success" : "cancelled");
    _endCalibration(success);
    if (success) {
        SetupFeedback::say(successText(_currentKind));
    }
    // Cleared last, because the success text above is chosen by this value. From here on the timer
    // is idle until an ack names a kind again.
    _currentKind = -1;
}

//-----------------------------------------------------------------------------
// Page state

SensorsComponentController::SideFlags SensorsComponentController::_side(Side side)
{
    // Gives pointers to the member flags of one side, so callers can loop over sides and write
    // through the result. They stay valid as long as the controller. Writing through them emits
    // nothing; the caller has to emit the matching signals afterwards.
    switch (side) {
    case Down:       return { &_orientationCalDownSideDone, &_orientationCalDownSideVisible,
                              &_orientationCalDownSideInProgress, &_orientationCalDownSideRotate };
    case UpsideDown: return { &_orientationCalUpsideDownSideDone, &_orientationCalUpsideDownSideVisible,
                              &_orientationCalUpsideDownSideInProgress, &_orientationCalUpsideDownSideRotate };
    case Left:       return { &_orientationCalLeftSideDone, &_orientationCalLeftSideVisible,
                              &_orientationCalLeftSideInProgress, &_orientationCalLeftSideRotate };
    case Right:      return { &_orientationCalRightSideDone, &_orientationCalRightSideVisible,
                              &_orientationCalRightSideInProgress, &_orientationCalRightSideRotate };
    case NoseDown:   return { &_orientationCalNoseDownSideDone, &_orientationCalNoseDownSideVisible,
                              &_orientationCalNoseDownSideInProgress, &_orientationCalNoseDownSideRotate };
    case TailDown:
    default:         return { &_orientationCalTailDownSideDone, &_orientationCalTailDownSideVisible,
                              &_orientationCalTailDownSideInProgress, &_orientationCalTailDownSideRotate };
    }
}

// Runs on every ack of a known kind, so each step must bear repetition; _setShowOrientationCalArea
// signals only the first change.
void SensorsComponentController::_showKind(int kind, QQuickItem* button, double progress)
{
    _setHelpText(instructionText(kind));
    _setItemProperty(button, "checked", true);
    _setShowOrientationCalArea(true);
    _setItemProperty(_progressBar, "value", progress);
}

// Puts the sides in their resting state, which is done and not in progress. Visibility is left
// alone. At the start of a run this is overwritten at once for the sides on show; after a success
// it remains, so they all appear as done.
void SensorsComponentController::_resetSides()
{
    for (int side = Down; side < SideCount; ++side) {
        const SideFlags flags = _side(static_cast<Side>(side));
        *flags.done       = true;
        *flags.inProgress = false;
        *flags.rotate     = false;
    }
    for (QQuickItem* button : { _compassButton, _gyroButton, _accelButton, _airspeedButton, _levelButton, _setOrientationsButton }) {
        _setItemProperty(button, "checked", false);
    }
    emit orientationCalSidesRotateChanged();
    emit orientationCalSidesDoneChanged();
    emit orientationCalSidesInProgressChanged();
}

void SensorsComponentController::_endCalibration(bool success)
{
    _setButtonsEnabled(true);
    _setItemProperty(_cancelButton, "enabled", false);

    // A success leaves the sides on show with a full bar and a closing text. Otherwise the bar
    // goes back to 0 and the whole area is hidden below.
    if (success) {
        _resetSides();
        _setItemProperty(_progressBar, "value", 1.0);
    } else {
        _setItemProperty(_progressBar, "value", 0.0);
    }

    // Cleared on both outcomes, since a run may still reach 100 after a cancel was requested.
    _waitingForCancel = false;
    emit waitingForCancelChanged();

    if (success) {
        _setHelpText(tr("Calibration complete"));
        emit resetStatusTextArea();
    } else {
        emit resetStatusTextArea();
        _setShowOrientationCalArea(false);
    }
}

void SensorsComponentController::_setButtonsEnabled(bool enabled)
{
    // The cancel button is not in this list because it works the other way round: callers enable
    // it when these are disabled, and disable it when they are enabled.
    for (QQuickItem* button : { _compassButton, _gyroButton, _accelButton, _airspeedButton, _levelButton, _setOrientationsButton }) {
        _setItemProperty(button, "enabled", enabled);
    }
}

void SensorsComponentController::_setHelpText(const QString& text)
{
    _setItemProperty(_orientationCalAreaHelpText, "text", text);
}

void SensorsComponentController::_setShowOrientationCalArea(bool show)
{
    if (_showOrientationCalArea != show) {
        _showOrientationCalArea = show;
        emit showOrientationCalAreaChanged();
    }
}

void SensorsComponentController::_setItemProperty(QQuickItem* item, const char* name, const QVariant& value)
{
    // The page may not hand over every item (a layout without an airspeed button).
    if (item) {
        // setProperty finds the property by name at run time. A misspelt name does not fail
        // visibly; it adds a dynamic property to the item, and the page does not change.
        item->setProperty(name, value);
    }
}
