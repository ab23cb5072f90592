/*
 * Walks the user through a fixed table of calibration steps for the active joystick and stores the
 * outcome on it. The buttons and each raw axis reading are dispatched through the current row of
 * the table, whose functions record values in the per-axis records and move on to the next row.
 * Captured values stay in this object until the last step writes them to the joystick; ending a
 * run earlier reloads the joystick's stored records over them. A current step of -1 means that no
 * run is in progress, and the joystick's calibrating flag is switched together with it.
 */
#include "JoystickConfigController.h"

#include "JoystickManager.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntToolbox.h"

#include <cstdlib>

VNT_LOGGING_CATEGORY(JoystickConfigControllerLog, "JoystickConfigControllerLog")

// The instruction texts are shown as they stand.
const JoystickConfigController::Step JoystickConfigController::_steps[] = {
    { Joystick::maxFunction,      "Allow all sticks to center as shown in diagram.\nClick Next to continue",
      pictureCentered,     &JoystickConfigController::_captureDeadband,  &JoystickConfigController::_saveAllTrims, nullptr },
    { Joystick::throttleFunction, "Move the Throttle stick all the way up and hold it there...",
      pictureThrottleUp,   &JoystickConfigController::_inputStickDetect, nullptr, nullptr },
    { Joystick::throttleFunction, "Move the Throttle stick all the way down and hold it there...",
      pictureThrottleDown, &JoystickConfigController::_inputStickMin,    nullptr, nullptr },
    { Joystick::yawFunction,      "Move the Yaw stick all the way to the right and hold it there...",
      pictureYawRight,     &JoystickConfigController::_inputStickDetect, nullptr, nullptr },
    { Joystick::yawFunction,      "Move the Yaw stick all the way to the left and hold it there...",
      pictureYawLeft,      &JoystickConfigController::_inputStickMin,    nullptr, nullptr },
    { Joystick::rollFunction,     "Move the Roll stick all the way to the right and hold it there...",
      pictureRollRight,    &JoystickConfigController::_inputStickDetect, nullptr, nullptr },
    { Joystick::rollFunction,     "Move the Roll stick all the way to the left and hold it there...",
      pictureRollLeft,     &JoystickConfigController::_inputStickMin,    nullptr, nullptr },
    { Joystick::pitchFunction,    "Move the Pitch stick all the way up and hold it there...",
      picturePitchUp,      &JoystickConfigController::_inputStickDetect, nullptr, nullptr },
    { Joystick::pitchFunction,    "Move the Pitch stick all the way down and hold it there...",
      picturePitchDown,    &JoystickConfigController::_inputStickMin,    nullptr, nullptr },
    { Joystick::pitchFunction,    "Allow the Pitch stick to move back to center...",
      pictureCentered,     &JoystickConfigController::_inputCenterWait,  nullptr, nullptr },
    { Joystick::maxFunction,      "All settings have been captured.\nClick Next to enable the joystick.",
      pictureCentered,     nullptr, &JoystickConfigController::_validateCalibration, nullptr },
};
// The order of the rows matters. A detect row must come before the row for the opposite end of the
// same stick, because _inputStickMin() and _inputCenterWait() react only to the axis already
// mapped to their function. The last row needs a next function that ends the run, since
// _advanceStep() does not check for the end of the table.
const int JoystickConfigController::_stepCount = sizeof(_steps) / sizeof(_steps[0]);

JoystickConfigController::JoystickConfigController(QObject* parent)
    : FactPanelController(parent)
{
    // -1 marks a function without an axis; _validAxis() refuses it, so it is never used as an
    // index.
    for (int& axis : _functionAxisMapping) {
        axis = -1;
    }
    VntApplication* app = vntApp();
    _joystickManager = app && app->toolbox() ? app->toolbox()->joystickManager() : nullptr;
    if (_joystickManager) {
        connect(_joystickManager, &JoystickManager::activeJoystickChanged, this, &JoystickConfigController::_activeJoystickChanged);
        // The signal reports only later changes, so a joystick that is already active is taken
        // over by a direct call.
        _activeJoystickChanged(_joystickManager->activeJoystick());
    }
    _updateStickPositionTables();
    // Blanks the records that taking over the joystick has just loaded. start() loads them again
    // through _endCalibration().
    _resetAxisInfo();
    // Set directly instead of through _setStickPicture(): nothing can be connected to the signal
    // during construction. The tables must have been built by now.
    _currentStickPositions = _stickPictures[pictureCentered].toList();
}

JoystickConfigController::~JoystickConfigController()
{
    // Closing the page in the middle of a run must not leave the joystick marked as calibrating.
    if (_activeJoystick) {
        _activeJoystick->setCalibrating(false);
    }
}

//-----------------------------------------------------------------------------
// Joystick and axis records

void JoystickConfigController::_activeJoystickChanged(Joystick* joystick)
{
    // Remembered here because the pointer is cleared below, before the new joystick is taken over.
    const bool detached = _activeJoystick != nullptr;
    if (_activeJoystick) {
        disconnect(_activeJoystick, &Joystick::rawAxisValueChanged, this, &JoystickConfigController::_axisValueChanged);
        // Must run while _axisCount and the records still describe the old joystick: it announces
        // a zero deadband for each of its axes. Clearing the vectors first would make it index
        // into empty ones.
        _resetAxisInfo();
        _axisInfo.clear();
        _axisValueSave.clear();
        _axisRawValue.clear();
        _axisCount = 0;
        _activeJoystick = nullptr;
    }
    if (!joystick) {
        return;
    }

    _activeJoystick = joystick;
    // Ends a run begun on the previous joystick. _axisCount is still 0 here, so the reload inside
    // _endCalibration() touches none of the emptied vectors; the real load follows once they have
    // been sized.
    if (detached) {
        _endCalibration();
    }
    _activeJoystick->setCalibrating(false);
    _axisCount = _activeJoystick->axisCount();
    _axisInfo.fill(AxisInfo(), _axisCount);
    _axisValueSave.fill(0, _axisCount);
    _axisRawValue.fill(0, _axisCount);
    _setInternalCalibrationValuesFromSettings();
    // Connected last, so that the vectors have an entry for each axis before a reading is handled.
    connect(_activeJoystick, &Joystick::rawAxisValueChanged, this, &JoystickConfigController::_axisValueChanged);
}

bool JoystickConfigController::_validAxis(int axis) const
{
    return axis >= 0 && axis < _axisCount;
}

bool JoystickConfigController::_reversed(Joystick::AxisFunction_t function) const
{
    // An unmapped function holds -1 and counts as not reversed.
    const int axis = _functionAxisMapping[function];
    return _validAxis(axis) && _axisInfo[axis].reversed;
}

// Replaces the working records with those stored on the joystick, so anything captured but not yet
// stored is lost. Without a joystick it leaves all functions unmapped.
void JoystickConfigController::_setInternalCalibrationValuesFromSettings()
{
    for (AxisInfo& info : _axisInfo) {
        info.function = Joystick::maxFunction;
    }
    for (int& axis : _functionAxisMapping) {
        axis = -1;
    }

    if (_activeJoystick) {
        for (int axis = 0; axis < _axisCount; axis++) {
            const Joystick::AxisCalibration_t calibration = _activeJoystick->axisCalibration(axis);
            AxisInfo& info = _axisInfo[axis];
            info.axisTrim = calibration.center;
            info.axisMin  = calibration.min;
            info.axisMax  = calibration.max;
            info.reversed = calibration.reversed;
            info.deadband = calibration.deadband;
            emit axisDeadbandChanged(axis, info.deadband);
            qCDebug(JoystickConfigControllerLog) << "Read settings name:axis:min:max:trim:reversed" << _activeJoystick->name()
                                                 << axis << info.axisMin << info.axisMax << info.axisTrim << info.reversed;
        }
        // The mapping is kept in both directions: function to axis, and axis to function. If two
        // functions name the same axis, both keep it in _functionAxisMapping, while the axis
        // record keeps the later function.
        for (int function = 0; function < Joystick::maxFunction; function++) {
            const int axis = _activeJoystick->getFunctionAxis(static_cast<Joystick::AxisFunction_t>(function));
            if (_validAxis(axis)) {
                _functionAxisMapping[function] = axis;
                _axisInfo[axis].function = static_cast<Joystick::AxisFunction_t>(function);
            }
        }
    }

    _transmitterMode = initialTransmitterMode;
    _announceAxisMapping();
}

// Emits the state of the four stick functions and the transmitter mode whether or not they
// changed, so callers need not work out what a reload or a reset altered.
void JoystickConfigController::_announceAxisMapping()
{
    emit rollAxisMappedChanged(_mapped(Joystick::rollFunction));
    emit pitchAxisMappedChanged(_mapped(Joystick::pitchFunction));
    emit yawAxisMappedChanged(_mapped(Joystick::yawFunction));
    emit throttleAxisMappedChanged(_mapped(Joystick::throttleFunction));
    emit rollAxisReversedChanged(_reversed(Joystick::rollFunction));
    emit pitchAxisReversedChanged(_reversed(Joystick::pitchFunction));
    emit yawAxisReversedChanged(_reversed(Joystick::yawFunction));
    emit throttleAxisReversedChanged(_reversed(Joystick::throttleFunction));
    emit transmitterModeChanged(_transmitterMode);
}

// Gives a run its blank start. maxFunction marks an axis as free, which _inputStickDetect()
// requires, and the zero deadband lets _captureDeadband() grow from nothing. The zero limits stay
// on any axis the run does not map.
void JoystickConfigController::_resetAxisInfo()
{
    for (int axis = 0; axis < _axisCount; axis++) {
        AxisInfo& info = _axisInfo[axis];
        info.function = Joystick::maxFunction;
        info.reversed = false;
        info.deadband = 0;
        emit axisDeadbandChanged(axis, 0);
        info.axisMin  = 0;
        info.axisMax  = 0;
        info.axisTrim = 0;
    }
    for (int& axis : _functionAxisMapping) {
        axis = -1;
    }
    _announceAxisMapping();
}

//-----------------------------------------------------------------------------
// Stick pictures

void JoystickConfigController::_updateStickPositionTables()
{
    // Stick positions for the pictures, with y growing downward: up is 0.3084, down is 0.6916 and
    // the center is 0.5.
    constexpr qreal centerLeftX  = 0.25;
    constexpr qreal centerRightX = 0.75;
    constexpr qreal centerY      = 0.5;
    constexpr qreal stickUp      = 0.3084;
    constexpr qreal stickDown    = 0.6916;
    constexpr qreal leftStickLeft   = 0.1542;
    constexpr qreal leftStickRight  = 0.3458;
    constexpr qreal rightStickLeft  = 0.6542;
    constexpr qreal rightStickRight = 0.8423;

    const StickPositions centered { centerLeftX, centerY, centerRightX, centerY };
    _stickPictures[pictureCentered] = centered;

    // Where each function sits in this mode: which stick, and its x or y.
    enum Place { leftX, leftY, rightX, rightY };
    Place throttle, yaw, roll, pitch;
    switch (_transmitterMode) {
    case 1: yaw = leftX; pitch    = leftY; roll = rightX; throttle = rightY; break;
    case 2: yaw = leftX; throttle = leftY; roll = rightX; pitch    = rightY; break;
    case 3: roll = leftX; pitch    = leftY; yaw = rightX; throttle = rightY; break;
    case 4: roll = leftX; throttle = leftY; yaw = rightX; pitch    = rightY; break;
    default:
        // An unknown mode leaves the places unset, so it must return before they are read. Only
        // the centered picture has been refreshed by then.
        return;
    }

    // The picture with one stick moved: up or right when positive.
    auto moved = [&](Place place, bool positive) {
        // Starts from the centered picture and changes one coordinate. In mode 2 the throttle is
        // leftY, so its "up" picture is left (0.25, 0.3084) and right (0.75, 0.5); in mode 1 it is
        // rightY, giving left (0.25, 0.5) and right (0.75, 0.3084).
        StickPositions positions = centered;
        switch (place) {
        case leftX:  positions.leftX  = positive ? leftStickRight : leftStickLeft; break;
        case leftY:  positions.leftY  = positive ? stickUp : stickDown; break;
        case rightX: positions.rightX = positive ? rightStickRight : rightStickLeft; break;
        case rightY: positions.rightY = positive ? stickUp : stickDown; break;
        }
        return positions;
    };
    _stickPictures[pictureThrottleUp]   = moved(throttle, true);
    _stickPictures[pictureThrottleDown] = moved(throttle, false);
    _stickPictures[pictureYawRight]     = moved(yaw, true);
    _stickPictures[pictureYawLeft]      = moved(yaw, false);
    _stickPictures[pictureRollRight]    = moved(roll, true);
    _stickPictures[pictureRollLeft]     = moved(roll, false);
    _stickPictures[picturePitchUp]      = moved(pitch, true);
    _stickPictures[picturePitchDown]    = moved(pitch, false);
}

void JoystickConfigController::_setStickPicture(Picture picture)
{
    // Takes the picture as a list at this moment; rebuilding the tables later does not change what
    // is shown until a picture is set again.
    _currentStickPositions = _stickPictures[picture].toList();
    emit stickPositionsChanged();
}

//-----------------------------------------------------------------------------
// Steps

bool JoystickConfigController::nextEnabled() const
{
    // True only at the first and last rows, the ones with a next function; the rows between them
    // advance by stick input. Outside a run it is false, although nextButtonClicked() is then what
    // starts one.
    return _currentStep >= 0 && _currentStep < _stepCount && _steps[_currentStep].next;
}

bool JoystickConfigController::skipEnabled() const
{
    // No row of the table has a skip function, so this is false at every step.
    return _currentStep >= 0 && _currentStep < _stepCount && _steps[_currentStep].skip;
}

// Serves two purposes: during a run it calls the current row's next function, and outside one it
// starts a new run.
void JoystickConfigController::nextButtonClicked()
{
    if (_currentStep >= 0) {
        if (ButtonFn next = _steps[_currentStep].next) {
            (this->*next)();
        }
        // A click during a row without a next function ends here, so it cannot restart the run.
        return;
    }

    if (_axisCount < requiredAxes || !_activeJoystick) {
        if (VntApplication* app = vntApp()) {
            app->showAppMessage(tr("Detected %1 joystick axes. To operate PX4, you need at least %2 axes.")
                                    .arg(_axisCount).arg(requiredAxes));
        }
        return;
    }
    _activeJoystick->setCalibrating(true);
    // Needed before the first row: axes still carrying a function from the stored records would be
    // ignored by _inputStickDetect(), and an old deadband would hide smaller new ones.
    _resetAxisInfo();
    _currentStep = 0;
    _enterStep();
    emit calibratingChanged();
}

void JoystickConfigController::skipButtonClicked()
{
    if (_currentStep >= 0) {
        if (ButtonFn skip = _steps[_currentStep].skip) {
            (this->*skip)();
        }
    }
}

void JoystickConfigController::cancelButtonClicked()
{
    _endCalibration();
}

void JoystickConfigController::start()
{
    _endCalibration();
}

void JoystickConfigController::_enterStep()
{
    const Step& step = _steps[_currentStep];
    _statusText = QString::fromLatin1(step.instructions);
    emit statusTextChanged();

    // Re-arms the detection, so that a candidate axis from the previous row is not carried over
    // into this one.
    _stickDetectAxis          = -1;
    _stickDetectSettleStarted = false;
    // The readings at the start of the row become the baseline from which _inputStickDetect()
    // measures movement and direction.
    _calSaveCurrentValues();

    _setStickPicture(step.picture);
    emit nextEnabledChanged();
    emit skipEnabledChanged();
}

void JoystickConfigController::_advanceStep()
{
    // Has no bounds check of its own. It relies on the last row having no input function and a
    // next function that ends the run instead of advancing.
    _currentStep++;
    _enterStep();
}

// Used for cancelling, for finishing and for resetting the page through start(). The step goes
// back to -1 first, so listeners of the signals below already see the run as over.
void JoystickConfigController::_endCalibration()
{
    _currentStep = -1;
    if (_activeJoystick) {
        _activeJoystick->setCalibrating(false);
    }
    _setInternalCalibrationValuesFromSettings();
    _statusText.clear();
    emit statusTextChanged();
    emit calibratingChanged();
    emit nextEnabledChanged();
    emit skipEnabledChanged();
    _setStickPicture(pictureCentered);
}

void JoystickConfigController::_calSaveCurrentValues()
{
    qCDebug(JoystickConfigControllerLog) << "_calSaveCurrentValues";
    _axisValueSave = _axisRawValue;
}

void JoystickConfigController::_axisValueChanged(int axis, int value)
{
    // The step functions index the records by axis, and _captureDeadband() does so without a check
    // of its own, so an invalid index has to stop here.
    if (!_validAxis(axis)) {
        return;
    }
    // Stored before the step function runs: if that function advances, _enterStep() copies these
    // values as the next baseline, and this reading must be among them.
    _axisRawValue[axis] = value;
    emit axisValueChanged(axis, value);
    if (_currentStep >= 0) {
        const Step& step = _steps[_currentStep];
        if (step.input) {
            (this->*step.input)(step.function, axis, value);
        }
    }
}

// Tells whether the stick has been held still long enough. It runs only when a reading arrives, so
// at least two quiet readings are needed: one starts the timer, and a later one finds that the
// time has passed.
bool JoystickConfigController::_stickSettleComplete(int axis, int value)
{
    if (!_validAxis(axis)) {
        qCWarning(JoystickConfigControllerLog) << "Invalid axis axis:_axisCount" << axis << _axisCount;
        return false;
    }
    // Compared with the anchor value, not with the previous reading, so a slow creep also counts
    // as movement once it adds up. The new position then becomes the anchor and the wait starts
    // over.
    if (std::abs(value - _stickDetectValue) > stickSettleRange) {
        qCDebug(JoystickConfigControllerLog) << "_stickSettleComplete still moving, axis:_stickDetectValue:value"
                                             << axis << _stickDetectValue << value;
        _stickDetectValue         = value;
        _stickDetectSettleStarted = false;
        return false;
    }
    if (!_stickDetectSettleStarted) {
        qCDebug(JoystickConfigControllerLog) << "_stickSettleComplete starting settle timer, axis:_stickDetectValue:value"
                                             << axis << _stickDetectValue << value;
        _stickDetectSettleStarted = true;
        _stickDetectSettleTimer.start();
        return false;
    }
    if (_stickDetectSettleTimer.elapsed() > stickSettleMsecs) {
        qCDebug(JoystickConfigControllerLog) << "_stickSettleComplete detection complete, axis:_stickDetectValue:value"
                                             << axis << _stickDetectValue << value;
        return true;
    }
    return false;
}

void JoystickConfigController::_startStickDetect(int axis, int value)
{
    _stickDetectAxis          = axis;
    _stickDetectInitialValue  = value;
    _stickDetectValue         = value;
    _stickDetectSettleStarted = false;
}

// Runs while the sticks rest at center. The largest deflection seen, widened by deadbandMargin,
// becomes the deadband, so it only grows during this step. With the deadband option off it stays
// at 0.
void JoystickConfigController::_captureDeadband(Joystick::AxisFunction_t, int axis, int value)
{
    const float candidate = std::abs(value) * deadbandMargin;
    if (candidate > _axisInfo[axis].deadband && deadbandToggle()) {
        _axisDeadbandChanged(axis, static_cast<int>(candidate));
    }
}

void JoystickConfigController::_saveAllTrims()
{
    for (int axis = 0; axis < _axisCount; axis++) {
        // The latest reading becomes the center. An axis that has sent no reading since the
        // joystick was taken over still holds 0.
        _axisInfo[axis].axisTrim = _axisRawValue[axis];
        qCDebug(JoystickConfigControllerLog) << "_saveAllTrims trim" << _axisInfo[axis].axisTrim;
    }
    _advanceStep();
}

// Finds out which axis the user is moving. The first free axis that moves far enough from its
// baseline becomes the candidate; from then on the other axes are ignored, and the function is
// assigned once the candidate has settled.
void JoystickConfigController::_inputStickDetect(Joystick::AxisFunction_t function, int axis, int value)
{
    if (!_validAxis(axis)) {
        qCWarning(JoystickConfigControllerLog) << "Invalid axis axis:_axisCount" << axis << _axisCount;
        return;
    }
    // An axis already carrying a function is not looked at again.
    if (_axisInfo[axis].function != Joystick::maxFunction) {
        return;
    }

    if (_stickDetectAxis == -1) {
        if (std::abs(value - _axisValueSave[axis]) > stickDetectMove) {
            qCDebug(JoystickConfigControllerLog) << "_inputStickDetect starting settle wait, function:axis:value" << function << axis << value;
            _startStickDetect(axis, value);
        }
    } else if (axis == _stickDetectAxis && _stickSettleComplete(axis, value)) {
        AxisInfo& info = _axisInfo[axis];
        _functionAxisMapping[function] = axis;
        info.function = function;
        // The user was asked for up or right, so a value below the baseline means that the axis
        // runs backwards. With a baseline of 0, settling at 30000 stores axisMax 30000, while
        // settling at -30000 marks the axis reversed and stores axisMin -30000. _inputStickMin()
        // fills in the other limit.
        info.reversed = value < _axisValueSave[axis];
        if (info.reversed) {
            info.axisMin = value;
        } else {
            info.axisMax = value;
        }
        qCDebug(JoystickConfigControllerLog) << "_inputStickDetect saving values, function:axis:value:reversed:_axisValueSave"
                                             << function << axis << value << info.reversed << _axisValueSave[axis];
        _announceAxisMapping();
        _advanceStep();
    }
}

void JoystickConfigController::_inputStickMin(Joystick::AxisFunction_t function, int axis, int value)
{
    if (!_validAxis(axis)) {
        qCWarning(JoystickConfigControllerLog) << "Invalid axis axis:_axisCount" << axis << _axisCount;
        return;
    }
    // Only the axis found by the detect step counts. This also ensures that the settle check below
    // concerns the candidate axis.
    if (_functionAxisMapping[function] != axis) {
        return;
    }

    AxisInfo& info = _axisInfo[axis];
    if (_stickDetectAxis == -1) {
        // Measured from raw 0 and not from the baseline, because the stick is usually still held
        // at the opposite end when this row starts. A reversed axis moves to positive values here,
        // a normal one to negative values.
        if (info.reversed ? value > stickDetectMove : value < -stickDetectMove) {
            _startStickDetect(axis, value);
            qCDebug(JoystickConfigControllerLog) << "_inputStickMin detected movement _stickDetectAxis:_stickDetectInitialValue"
                                                 << _stickDetectAxis << _stickDetectInitialValue;
        }
    } else if (_stickSettleComplete(axis, value)) {
        if (info.reversed) {
            info.axisMax = value;
        } else {
            info.axisMin = value;
        }
        qCDebug(JoystickConfigControllerLog) << "_inputStickMin saving values, function:axis:value:reversed"
                                             << function << axis << value << info.reversed;
        _advanceStep();
    }
}

// Waits for the stick to come to rest near raw 0 and stores nothing; the center was already taken
// by _saveAllTrims().
void JoystickConfigController::_inputCenterWait(Joystick::AxisFunction_t function, int axis, int value)
{
    if (!_validAxis(axis)) {
        qCWarning(JoystickConfigControllerLog) << "Invalid axis axis:_axisCount" << axis << _axisCount;
        return;
    }
    if (_functionAxisMapping[function] != axis) {
        return;
    }

    if (_stickDetectAxis == -1) {
        // With the deadband option on, a stick that rests anywhere within its own deadband must
        // count as centered, so a deadband wider than roughCenterRange widens the window.
        const int roughCenter = deadbandToggle() ? qMax(roughCenterRange, _axisInfo[axis].deadband) : roughCenterRange;
        if (std::abs(value) < roughCenter) {
            _startStickDetect(axis, value);
            qCDebug(JoystickConfigControllerLog) << "_inputStickMin detected possible center _stickDetectAxis:_stickDetectInitialValue"
                                                 << _stickDetectAxis << _stickDetectInitialValue;
        }
    } else if (_stickSettleComplete(axis, value)) {
        _advanceStep();
    }
}

// Completes the run: tidies the captured limits, stores them on the joystick, reloads them and, if
// there is an active vehicle, starts driving it.
void JoystickConfigController::_validateCalibration()
{
    for (int axis = 0; axis < _axisCount; axis++) {
        AxisInfo& info = _axisInfo[axis];
        if (info.axisMin < -32768 || info.axisMax > 32767) {
            qCDebug(JoystickConfigControllerLog) << "_validateCalibration resetting axis" << axis;
            info.axisMin  = -32768;
            info.axisMax  = 32767;
            // The integer midpoint of the full 16-bit range: -32768 + 65535 / 2 = -32768 + 32767 =
            // -1.
            info.axisTrim = -1;
        }
        if (info.function == Joystick::maxFunction) {
            // An axis without a function has no meaningful center, so the midpoint is used. Its
            // limits are normally still the zeros from _resetAxisInfo(), which gives 0.
            info.axisTrim = info.axisMin + (info.axisMax - info.axisMin) / 2;
        } else {
            // Keeps the center between the two captured ends; a resting value outside them moves
            // to the nearer end.
            info.axisTrim = qBound(info.axisMin, info.axisTrim, info.axisMax);
        }
    }

    if (_activeJoystick) {
        for (int axis = 0; axis < _axisCount; axis++) {
            const AxisInfo& info = _axisInfo[axis];
            Joystick::AxisCalibration_t calibration;
            calibration.min      = info.axisMin;
            calibration.max      = info.axisMax;
            calibration.center   = info.axisTrim;
            calibration.deadband = info.deadband;
            calibration.reversed = info.reversed;
            _activeJoystick->storeAxisCalibration(axis, calibration);
        }
        // Unmapped functions (-1; always the gimbal ones) are refused by the joystick.
        for (int function = 0; function < Joystick::maxFunction; function++) {
            _activeJoystick->assignFunctionAxis(static_cast<Joystick::AxisFunction_t>(function), _functionAxisMapping[function]);
        }
    }

    // Must come after the storing above: it reloads the working records from the joystick and
    // would otherwise discard everything captured.
    _endCalibration();
    _setInternalCalibrationValuesFromSettings();

    VntApplication*      app      = vntApp();
    MultiVehicleManager* registry = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    Vehicle*             vehicle  = registry ? registry->activeVehicle() : nullptr;
    Joystick*            active   = _joystickManager ? _joystickManager->activeJoystick() : nullptr;
    // Without an active vehicle or joystick the calibration remains stored and only the start of
    // polling is left out.
    if (vehicle && active) {
        vehicle->setJoystickEnabled(true);
        active->beginPolling(vehicle);
    }
}

// Drops the sign, caps the value at maxDeadband and announces the result. It changes only the
// working record; the joystick receives a deadband from setDeadbandValue() or at the end of a run.
void JoystickConfigController::_axisDeadbandChanged(int axis, int value)
{
    if (!_validAxis(axis)) {
        return;
    }
    const int deadband = qMin(std::abs(value), maxDeadband);
    _axisInfo[axis].deadband = deadband;
    emit axisDeadbandChanged(axis, deadband);
    qCDebug(JoystickConfigControllerLog) << "Axis:" << axis << "Deadband:" << deadband;
}

void JoystickConfigController::setDeadbandValue(int axis, int value)
{
    _axisDeadbandChanged(axis, value);
    if (_activeJoystick && _validAxis(axis)) {
        // Starts from the joystick's stored record rather than the working one, whose limits may
        // be only partly captured during a run, so that nothing but the deadband changes.
        Joystick::AxisCalibration_t calibration = _activeJoystick->axisCalibration(axis);
        calibration.deadband = value;
        _activeJoystick->storeAxisCalibration(axis, calibration);
    }
}

//-----------------------------------------------------------------------------
// Properties

bool JoystickConfigController::deadbandToggle() const
{
    // The joystick holds this setting; there is no copy here, and without a joystick it reads as
    // off.
    return _activeJoystick && _activeJoystick->deadbandEnabled();
}

void JoystickConfigController::setDeadbandToggle(bool deadband)
{
    if (!_activeJoystick) {
        return;
    }
    _activeJoystick->setDeadbandEnabled(deadband);
    _announceAxisMapping();
    emit deadbandToggled(deadband);
}

void JoystickConfigController::setTransmitterMode(int mode)
{
    // Refused during a run because the reload below would overwrite the values captured so far.
    if (mode < 1 || mode > 4 || calibrating()) {
        return;
    }
    _transmitterMode = mode;
    _updateStickPositionTables();
    // Loading the joystick's records sets the mode back to 2; the pictures
    // keep the requested layout until the next rebuild.
    _setInternalCalibrationValuesFromSettings();
}
