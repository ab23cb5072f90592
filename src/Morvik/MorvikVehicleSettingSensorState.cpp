// Sensor, calibration and SD-card state of MorvikVehicleSettingController as
// the pages see it: plain values that store and signal only on change.
#include "MorvikVehicleSettingController.h"

namespace {

// Stores values handed in from outside and tells listeners only when a value really differs, and
// hands out the fixed arrays as lists. Each setter passes its own member by reference together
// with the signal to send, and the member is updated before the signal, so slots read the new
// value. The status handlers in MorvikVehicleSettingSensors.cpp write many of the same members
// directly, so a value set here can be replaced by the next message.
template<class Value, class Signal>
void storeAndSignal(MorvikVehicleSettingController* controller, Value& member, const Value& value, Signal signal)
{
    if (member != value) {
        member = value;
        emit (controller->*signal)();
    }
}

// The list is a copy: changing it does not reach the controller, and it does not follow later
// messages. A reader has to ask again after the change signal.
template<class T, size_t N>
QList<T> listOf(const std::array<T, N>& values)
{
    return QList<T>(values.begin(), values.end());
}

} // namespace

void MorvikVehicleSettingController::setHelpText(const QString& text)
{
    storeAndSignal(this, _helpText, text, &MorvikVehicleSettingController::helpTextChanged);
}

void MorvikVehicleSettingController::setCalProgress(double progress)
{
    storeAndSignal(this, _calProgress, progress, &MorvikVehicleSettingController::progressChanged);
}

// Lists are compared element by element, so an equal list built anew sends no signal.
void MorvikVehicleSettingController::setOrientationDone(const QList<bool>& values)
{
    storeAndSignal(this, _orientationDone, values, &MorvikVehicleSettingController::orientationDoneChanged);
}

void MorvikVehicleSettingController::setOrientationVisible(const QList<bool>& values)
{
    storeAndSignal(this, _orientationVisible, values, &MorvikVehicleSettingController::orientationVisibleChanged);
}

void MorvikVehicleSettingController::setOrientationInProgress(const QList<bool>& values)
{
    storeAndSignal(this, _orientationInProgress, values, &MorvikVehicleSettingController::orientationInProgressChanged);
}

void MorvikVehicleSettingController::setOrientationRotate(const QList<bool>& values)
{
    storeAndSignal(this, _orientationRotate, values, &MorvikVehicleSettingController::orientationRotateChanged);
}

void MorvikVehicleSettingController::setIsSensorCalibrated(const QList<bool>& values)
{
    storeAndSignal(this, _isSensorCalibrated, values, &MorvikVehicleSettingController::calibratedStatusChanged);
}

// The cast makes both arguments the member's type, which the template needs to deduce Value. It
// also makes the change test work: 29.7 as a double differs from 29.7 kept as a float, so
// comparing them unconverted would signal on every call.
void MorvikVehicleSettingController::setSdTotalGB(double value)
{
    storeAndSignal(this, _sdTotalGB, static_cast<float>(value), &MorvikVehicleSettingController::sdCapacityChanged);
}

void MorvikVehicleSettingController::setSdFreeGB(double value)
{
    storeAndSignal(this, _sdFreeGB, static_cast<float>(value), &MorvikVehicleSettingController::sdCapacityChanged);
}

void MorvikVehicleSettingController::setDaoYaw(int value)
{
    storeAndSignal(this, _daoYaw, value, &MorvikVehicleSettingController::daoYawChanged);
}

// Shares imuStatusChanged with the setters below up to setGlobalSensorAvailable. Several real
// changes in a row therefore send the signal several times, while handleSysStatus sends it once
// after its whole update.
void MorvikVehicleSettingController::setPresentCompassCount(int value)
{
    storeAndSignal(this, _presentCompassCount, value, &MorvikVehicleSettingController::imuStatusChanged);
}

void MorvikVehicleSettingController::setAvailableCompassCount(int value)
{
    storeAndSignal(this, _availableCompassCount, value, &MorvikVehicleSettingController::imuStatusChanged);
}

void MorvikVehicleSettingController::setIsCompassHeadingDiff(bool value)
{
    storeAndSignal(this, _isCompassHeadingDiff, value, &MorvikVehicleSettingController::imuStatusChanged);
}

void MorvikVehicleSettingController::setIsAttitudeAbnormal(bool value)
{
    storeAndSignal(this, _isAttitudeAbnormal, value, &MorvikVehicleSettingController::imuStatusChanged);
}

void MorvikVehicleSettingController::setIsHeightAbnormal(bool value)
{
    storeAndSignal(this, _isHeightAbnormal, value, &MorvikVehicleSettingController::imuStatusChanged);
}

void MorvikVehicleSettingController::setIsHeadingAbnormal(bool value)
{
    storeAndSignal(this, _isHeadingAbnormal, value, &MorvikVehicleSettingController::imuStatusChanged);
}

void MorvikVehicleSettingController::setIsPositionAbnormal(bool value)
{
    storeAndSignal(this, _isPositionAbnormal, value, &MorvikVehicleSettingController::imuStatusChanged);
}

void MorvikVehicleSettingController::setGlobalSensorAvailable(bool value)
{
    storeAndSignal(this, _globalSensorAvailable, value, &MorvikVehicleSettingController::imuStatusChanged);
}

// This is a row of the sensor list, not a sensor's own index, and it is stored without a range
// check. handleSysStatus uses row 0 when the number is out of range, and sets it back to 0 when a
// listed sensor disappears.
void MorvikVehicleSettingController::setVehicleSensorIndex(int index)
{
    storeAndSignal(this, _vehicleSensorIndex, index, &MorvikVehicleSettingController::vehicleSensorIndexChanged);
}

// One entry per compass, in the order of SCALED_IMU 1 to 3. An entry changes only when such a
// message arrives while that compass is marked present.
QList<bool>   MorvikVehicleSettingController::compassNormal() const          { return listOf(_compassNormal); }
QList<bool>   MorvikVehicleSettingController::compassPresent() const         { return listOf(_compassPresent); }
QList<bool>   MorvikVehicleSettingController::compassAvailable() const       { return listOf(_compassAvailable); }
// The entries here stand for sensor groups, not single units: 0 is the accelerometers, 1 the
// gyroscopes and 2 the compasses.
QList<bool>   MorvikVehicleSettingController::imuCalibrationRequired() const { return listOf(_imuCalibrationRequired); }
QList<double> MorvikVehicleSettingController::compassDir() const             { return listOf(_compassDir); }
QList<double> MorvikVehicleSettingController::compassValue() const           { return listOf(_compassValue); }
