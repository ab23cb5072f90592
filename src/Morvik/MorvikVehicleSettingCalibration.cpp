// Sensor calibration of MorvikVehicleSettingController: the page's
// preparation, start and stop, the flight controller's progress reports
// (COMMAND_ACK of MAV_CMD_PREFLIGHT_CALIBRATION while it reports
// MAV_STATE_CALIBRATING), the outcome once it leaves that state, and the
// calibrated flags from the IMU masks.
#include "MorvikVehicleSettingController.h"

#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include "mavlink_enums.h"

namespace {

// The constructor appends exactly this many entries to each orientation list, so the slot loops
// and the fixed slots 1 and 4 stay within range.
constexpr int kSlots = 6;
constexpr int kStateCalibrating = 2;   // MAV_STATE_CALIBRATING
constexpr int kNibbleDone = 15;

// Accelerometer slots by the nibble of result_param2 that reports them.
constexpr int kAccelSlotNibble[kSlots] = { 28, 24, 20, 16, 12, 8 };

// The word is unsigned, so the shift brings in zeros even when the top bit is set. For 0xF3000005
// a shift of 28 gives 15 and a shift of 24 gives 3.
int nibble(uint32_t word, int shift)
{
    return static_cast<int>((word >> shift) & 0xFu);
}

// A group is the four bits from firstBit, and it passes when no present bit lacks its available
// bit. With firstBit 4, present 0x30 and available 0x10 leave 0x20, so the result is false. A
// group with nothing present passes as well.
bool groupCalibrated(uint32_t present, uint32_t available, int firstBit)
{
    const uint32_t group = 0xFu << firstBit;
    return (present & group & ~available) == 0;
}

} // namespace

// Hides every slot and leaves it marked in progress, not done. It emits nothing, so the callers
// send the change signals once they have set their own slots.
void MorvikVehicleSettingController::_resetCalibrationSlots()
{
    for (int i = 0; i < kSlots; ++i) {
        _orientationDone[i]       = false;
        _orientationVisible[i]    = false;
        _orientationInProgress[i] = true;
        _orientationRotate[i]     = false;
    }
}

// The rotate signal is optional because among the progress reports only the compass ones set the
// rotate flags.
void MorvikVehicleSettingController::_emitSlotsChanged(bool withRotate)
{
    emit orientationDoneChanged();
    emit orientationVisibleChanged();
    if (withRotate) {
        emit orientationRotateChanged();
    }
    emit orientationInProgressChanged();
}

// Prepares the page only; nothing is sent to the vehicle until startSensorCalibration. The reset
// must come first, because each case then turns on just the slots its sensor uses: slot 1 for the
// gyroscope and level, 1 and 4 for the compass, all six for the accelerometer.
void MorvikVehicleSettingController::preCalibration(sensorCaliType type)
{
    _resetCalibrationSlots();
    // Minus one means no run is being reported; the first progress report of a run replaces it
    // with 0.
    _calProgress = -1;
    switch (type) {
    case Gyroscope:
        _helpText = tr("Please place your vehicle on a surface and leave it still. Click begin button to start calibration");
        _orientationVisible[1] = true;
        break;
    case Compass:
        _helpText = tr("Please rotate your vehicle as many angles as possible. Click begin button to start calibration");
        _orientationVisible[1] = _orientationRotate[1] = true;
        _orientationVisible[4] = _orientationRotate[4] = true;
        break;
    case Accelerometer:
        _helpText = tr("Please place your vehicle on all six sides and hold it still for a few seconds. Tilt surface is also acceptable. Click begin button to start calibration");
        for (int i = 0; i < kSlots; ++i) {
            _orientationVisible[i] = true;
        }
        break;
    case Level:
        _helpText = tr("Please place your vehicle in its level flight position and leave still. Click begin button to start calibration");
        _orientationVisible[1]    = true;
        _orientationInProgress[1] = true;
        _orientationDone[1]       = false;
        break;
    }
    audioOutputSay(_helpText);
    emit helpTextChanged();
    emit progressChanged();
    emit orientationDoneChanged();
    emit orientationVisibleChanged();
    emit orientationRotateChanged();
    emit orientationInProgressChanged();
}

void MorvikVehicleSettingController::startSensorCalibration(sensorCaliType type)
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle) {
        return;
    }
    switch (type) {
    case Gyroscope:     vehicle->startCalibration(Vehicle::CalGyro); break;
    case Compass:       vehicle->startCalibration(Vehicle::CalCompass); break;
    case Accelerometer: vehicle->startCalibration(Vehicle::CalAccel); break;
    case Level:         vehicle->startCalibration(Vehicle::CalLevel); break;
    }
    // Clears the mark of an earlier stop; otherwise calibrtionSuccessTimerCall would announce this
    // run as cancelled whatever its progress.
    _calibrationCancelled = false;
}

void MorvikVehicleSettingController::stopSensorCalibration()
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle) {
        return;
    }
    // The outcome is not announced here. The flag makes the next poll after the vehicle leaves its
    // calibrating state report a cancel instead of a failure, and if no progress report ever
    // arrived the poll stays silent.
    _calibrationCancelled = true;
    vehicle->stopCalibration();
}

void MorvikVehicleSettingController::calibrationProgressChanged(mavlink_command_ack_t& ack)
{
    Vehicle* vehicle = _activeVehicle();
    // The low byte of result_param2 names the sensor with the values of sensorCaliType, and the
    // higher nibbles carry the state of each slot. For example, 0xF3000005 is the accelerometer
    // (5) with slot 0 at 15, done, and slot 1 at 3, in progress.
    const uint32_t states = static_cast<uint32_t>(ack.result_param2);
    const int      kind   = static_cast<int>(states & 0xFFu);
    if (!vehicle || vehicle->heartbeatSystemStatus() != kStateCalibrating || kind == 0) {
        return;
    }
    // The first report of a run, or a switch to another sensor, clears what the previous one left
    // in the slots. The kind is remembered because calibrtionSuccessTimerCall needs it after the
    // reports have ended.
    if (kind != _calibrationKind) {
        _resetCalibrationSlots();
        _calProgress = 0;
        emit progressChanged();
        emit orientationDoneChanged();
        emit orientationVisibleChanged();
        emit orientationInProgressChanged();
        _calibrationKind = kind;
    }
    // An unlisted kind has already been stored above, so the poll will later clear it, but it
    // moves neither the progress nor the slots.
    if (kind != Gyroscope && kind != Compass && kind != Accelerometer && kind != Level) {
        return;
    }
    const int p = ack.progress;
    _calProgress = p / 100.0;
    emit progressChanged();

    switch (kind) {
    case Gyroscope:
    case Level: {
        // Level counts as done at exactly 100 %, the gyroscope at 100 % or more.
        const bool done = kind == Gyroscope ? p >= 100 : p == 100;
        _orientationVisible[1]    = true;
        _orientationInProgress[1] = !done;
        _orientationDone[1]       = done;
        break;
    }
    case Accelerometer:
        for (int slot = 0; slot < kSlots; ++slot) {
            const int n = nibble(states, kAccelSlotNibble[slot]);
            _orientationVisible[slot] = true;
            // A slot is done at nibble 15. Below 100 % any other nibble takes the mark away again,
            // so a slot can fall back, while a report of exactly 100 % marks all six done whatever
            // their nibbles say.
            if (n == kNibbleDone) {
                _orientationDone[slot] = true;
            } else if (p < 100) {
                _orientationDone[slot] = false;
            }
            _orientationInProgress[slot] = n >= 1 && n <= 14;
            if (p == 100) {
                _orientationDone[slot] = true;
            }
        }
        break;
    case Compass: {
        _orientationVisible[1] = _orientationRotate[1] = true;
        _orientationVisible[4] = _orientationRotate[4] = true;
        // Slot 1 needs two nibbles, at bits 20 and 24, to be full, while slot 4 depends only on
        // the one at bit 28. The nibbles at 8, 12 and 16 merely show that work has begun, so they
        // count only until the slot is done.
        _orientationDone[1] = nibble(states, 20) == kNibbleDone && nibble(states, 24) == kNibbleDone;
        _orientationDone[4] = nibble(states, 28) == kNibbleDone;
        _orientationInProgress[4] = !_orientationDone[4] && (nibble(states, 8) != 0 || nibble(states, 12) != 0);
        _orientationInProgress[1] = !_orientationDone[1] && nibble(states, 16) != 0;
        // Full progress overrides the nibbles and closes all six slots, including those the
        // compass page keeps hidden.
        if (p == 100) {
            for (int slot = 0; slot < kSlots; ++slot) {
                _orientationDone[slot]       = true;
                _orientationInProgress[slot] = false;
            }
        }
        break;
    }
    }
    _emitSlotsChanged(kind == Compass);
}

// Runs on every tick of the result timer and acts only when a run was reported and the vehicle is
// no longer calibrating. A cancel is tested before the progress, so a stopped run is never
// announced as a success or a failure.
void MorvikVehicleSettingController::calibrtionSuccessTimerCall()
{
    Vehicle* vehicle = _activeVehicle();
    if (!vehicle || vehicle->heartbeatSystemStatus() == kStateCalibrating || _calibrationKind <= 0) {
        return;
    }
    if (_calibrationCancelled) {
        _helpText = tr("Calibration cancel.");
        audioOutputSay(tr("calibration cancel."));
    } else if (_calProgress > 0.99) {
        _helpText = tr("Calibration success");
        switch (_calibrationKind) {
        case Gyroscope:     audioOutputSay(tr("Gyroscope calibration success.")); break;
        case Compass:       audioOutputSay(tr("Compass calibration success.")); break;
        case Accelerometer: audioOutputSay(tr("Accelerometer calibration success.")); break;
        case Level:         audioOutputSay(tr("Level Horizontal calibration success.")); break;
        default:            break;
        }
    } else {
        QString shown;
        QString spoken;
        switch (_calibrationKind) {
        case Gyroscope:     shown = spoken = tr("Gyroscope calibration fail."); break;
        case Compass:       shown = spoken = tr("Compass calibration fail."); break;
        case Accelerometer: shown = spoken = tr("Accelerometer calibration fail."); break;
        case Level:
            shown  = tr("Level calibration fail.");
            spoken = tr("Level Horizontal calibration fail.");
            break;
        default: break;
        }
        // An unlisted kind leaves the text empty and ends without a message or speech.
        if (!shown.isEmpty()) {
            if (vntApp()) {
                vntApp()->showAppMessage(shown);
            }
            audioOutputSay(spoken);
        }
    }
    // Forgetting the kind makes each outcome announced once; otherwise the next tick would repeat
    // it.
    _calibrationKind = -1;
    _calProgress     = -1;
    emit progressChanged();
    emit helpTextChanged();
}

// Each sensor group takes four bits, in the reverse order of the list: bits 0 to 3 set index 2,
// bits 4 to 7 index 1, bits 8 to 11 index 0. With imuCflags 0x300 and imuAflags 0x100, index 0
// becomes false and the other two true. Indexes 3 to 5 keep their values.
void MorvikVehicleSettingController::imuFlagsChanged(uint32_t imuCflags, uint32_t imuAflags)
{
    _isSensorCalibrated[2] = groupCalibrated(imuCflags, imuAflags, 0);
    _isSensorCalibrated[1] = groupCalibrated(imuCflags, imuAflags, 4);
    _isSensorCalibrated[0] = groupCalibrated(imuCflags, imuAflags, 8);
    emit calibratedStatusChanged();
}
