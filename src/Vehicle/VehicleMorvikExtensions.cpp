// Vehicle: the maker's equipment and conventions — engine, yaw and hydrogen
// pack commands, the hydrogen fuel-cell pack's report, and the station's own
// home point with the bearing from it.

#include "Vehicle.h"

#include "MavlinkCodec.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

// Sends the maker's engine, yaw and hydrogen pack commands, decodes the pack's report into the
// vehicle's fields, and keeps a home point with the bearing from it to the vehicle. The command
// methods differ only in target component, command number and parameters, and hand all of it to
// sendCommandDirect. A report goes through a fixed-size buffer and is announced once, after the
// last field. The bearing is derived from the home point and the vehicle's position, so both must
// be up to date before it is worked out.
Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

namespace {

constexpr int     cmdEngineControl      = 223;     // MAV_CMD_DO_ENGINE_CONTROL, the maker's meaning
constexpr int     cmdConditionYaw       = 115;     // MAV_CMD_CONDITION_YAW
constexpr int     cmdUser1              = 31010;   // MAV_CMD_USER_1, the maker's device command
constexpr int     hydrogenComponentId   = 139;
// First parameter of cmdEngineControl, which selects what the command does. The two time functions
// carry their value in the second parameter.
constexpr float   engineStart           = 1;
constexpr float   engineStop            = 0;
constexpr float   engineSetRemainTime   = 2;
constexpr float   engineSetLockTime     = 3;
constexpr float   yawRateDegPerSec      = 25;
constexpr float   yawClockwise          = 1;
constexpr float   yawAbsolute           = 0;
constexpr float   hydrogenPowerFunction = 17;
constexpr int     indicatorMessageMsecs = 3000;
constexpr int     deviceDataLength      = 48;
// Compared with a byte inside the report. hydrogenComponentId has the same number but is the
// address that commands go to.
constexpr uint8_t hydrogenDeviceType    = 139;
constexpr int     deviceTypeOffset      = 4;

uint16_t readU16(const uint8_t* payload, int offset)
{
    // The fields sit at odd offsets, so the value is read bytewise from memory instead of through
    // a cast pointer. The caller must keep offset + 2 within the payload buffer.
    return qFromLittleEndian<uint16_t>(payload + offset);
}

int16_t readI16(const uint8_t* payload, int offset)
{
    // Signed, for values that can drop below zero: the bytes F6 FF give -10, which a scale of 0.1
    // turns into -1.0.
    return qFromLittleEndian<int16_t>(payload + offset);
}

} // namespace

//-----------------------------------------------------------------------------
// Commands

void Vehicle::vehicleEngineControl(int compID, bool startEngine)
{
    sendCommandDirect(compID, cmdEngineControl, false, startEngine ? engineStart : engineStop);
    qCDebug(VehicleLog) << "vehicleEngineControl: " << startEngine;
}

void Vehicle::setVehicleEngineRemainTime(int compID, qlonglong time)
{
    // The conversion to double is exact for times up to 2^53.
    sendCommandDirect(compID, cmdEngineControl, false, engineSetRemainTime, static_cast<double>(time));
    _showIndicatorMessage(tr("set engine maintenance time: ") + QString::number(time), indicatorMessageMsecs);
    qCDebug(VehicleLog) << "vehicleEngineSetRemainTime: " << time;
}

void Vehicle::setVehicleEngineLockTime(int compID, qlonglong time)
{
    sendCommandDirect(compID, cmdEngineControl, false, engineSetLockTime, static_cast<double>(time));
    _showIndicatorMessage(tr("set engine lock time: ") + QString::number(time), indicatorMessageMsecs);
    qCDebug(VehicleLog) << "vehicleEngineSetLockTime: " << time;
}

void Vehicle::setVehicleYaw(double yaw)
{
    // With yawAbsolute the angle is a heading to reach, not a turn from the present one: 90 means
    // facing east.
    sendCommandDirect(_defaultComponentId, cmdConditionYaw, false, yaw, yawRateDegPerSec, yawClockwise, yawAbsolute);
    qCDebug(VehicleLog) << "setVehicleYaw: " << yaw;
}

void Vehicle::hydrogenBaterryControl(bool value)
{
    sendCommandDirect(hydrogenComponentId, cmdUser1, false, hydrogenPowerFunction, value ? 1 : 0);
}

//-----------------------------------------------------------------------------
// Hydrogen fuel-cell pack

void Vehicle::_handleHydrogenPackData(const mavlink_message_t& message)
{
    // A short payload reads as zeros in its missing tail.
    uint8_t payload[deviceDataLength] = {};
    // MAVLink 2 drops trailing zero bytes, so the zeroed buffer restores them. The copy is capped
    // at 48 bytes, and the last field read ends at byte 38.
    std::memcpy(payload, _MAV_PAYLOAD(&message), std::min<size_t>(message.len, sizeof(payload)));
    // Reports of other device types are dropped before any field changes, as is a payload too
    // short to reach this byte, which then reads 0.
    if (payload[deviceTypeOffset] != hydrogenDeviceType) {
        return;
    }

    _comp109_fc_vol       = readU16(payload, 5) * 0.1;
    _comp109_fc_current   = readU16(payload, 7) * 0.1;
    _comp109_fc_temp1     = readI16(payload, 9) * 0.1;
    _comp109_fc_temp2     = readI16(payload, 11) * 0.1;
    _comp109_lipo_vol     = readU16(payload, 13) * 0.1;
    _comp109_lipo_current = readI16(payload, 15) * 0.1;
    _comp109_dc_current   = readU16(payload, 17) * 0.1;
    _comp109_h2_pressure  = readU16(payload, 19) * 0.1;
    _comp109_fan1_rpm     = readU16(payload, 21) * 0.1;
    _comp109_fan2_rpm     = readU16(payload, 23);
    _comp109_fan3_rpm     = readU16(payload, 25);
    _comp109_fan4_rpm     = readU16(payload, 27);
    _comp109_fan1_pwm     = readU16(payload, 29);
    _comp109_fan2_pwm     = readU16(payload, 31);
    _comp109_fan3_pwm     = readU16(payload, 33);
    _comp109_fan4_pwm     = readU16(payload, 35);
    _comp109_error        = readU16(payload, 37);
    _fc_power             = std::fabs(_comp109_fc_current) * _comp109_fc_vol;
    // The current is signed, so its magnitude is used: raw -50 and 240 give -5.0 and 24.0, hence a
    // power of 120. The sign survives only in _comp109_lipo_current.
    _lipo_power           = std::fabs(_comp109_lipo_current) * _comp109_lipo_vol;
    emit comp139InfoChanged();
}

//-----------------------------------------------------------------------------
// Home point

QGeoCoordinate Vehicle::defaultHomeCoordinate()
{
    return QGeoCoordinate(39.9042, 116.4074, 0);
}

void Vehicle::setHomeCoordinate(const QGeoCoordinate& homeCoordinate)
{
    if (homeCoordinate != _homeCoordinate) {
        _homeCoordinate = homeCoordinate;
        emit homeCoordinateChanged();
    }
}

void Vehicle::resetHomeCoordinate()
{
    setHomeCoordinate(defaultHomeCoordinate());
}

void Vehicle::setHomeHeading(double homeHeading)
{
    if (homeHeading != _homeHeading) {
        _homeHeading = homeHeading;
        emit homeHeadingChanged();
    }
}

void Vehicle::_updateHomeOnArmedChange()
{
    // Without a valid position the default point is used, so home is valid afterwards in either
    // case. Unlike setHomeCoordinate, this announces even an unchanged point.
    _homeCoordinate = _coordinate.isValid() ? _coordinate : defaultHomeCoordinate();
    emit homeCoordinateChanged();
}

void Vehicle::_updateHomeHeading()
{
    // setHomeCoordinate accepts an invalid point too, so both ends are checked; otherwise the last
    // heading stays.
    if (_homeCoordinate.isValid() && _coordinate.isValid()) {
        _homeHeading = _homeCoordinate.azimuthTo(_coordinate);
        emit homeHeadingChanged();
    }
}
