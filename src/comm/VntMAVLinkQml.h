#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

// The QML singleton "MAVLink": two MAVLink enumerations for QML and name
// functions for MAVLink values. Stateless.
class VntMAVLink : public QObject
{
    Q_OBJECT

public:
    explicit VntMAVLink(QObject* parent = nullptr) : QObject(parent) {}

    enum MAV_BATTERY_FUNCTION {
        MAV_BATTERY_FUNCTION_UNKNOWN    = 0,
        MAV_BATTERY_FUNCTION_ALL        = 1,
        MAV_BATTERY_FUNCTION_PROPULSION = 2,
        MAV_BATTERY_FUNCTION_AVIONICS   = 3,
        MAV_BATTERY_TYPE_PAYLOAD        = 4,
    };
    Q_ENUM(MAV_BATTERY_FUNCTION)

    enum MAV_BATTERY_CHARGE_STATE {
        MAV_BATTERY_CHARGE_STATE_UNDEFINED = 0,
        MAV_BATTERY_CHARGE_STATE_OK        = 1,
        MAV_BATTERY_CHARGE_STATE_LOW       = 2,
        MAV_BATTERY_CHARGE_STATE_CRITICAL  = 3,
        MAV_BATTERY_CHARGE_STATE_EMERGENCY = 4,
        MAV_BATTERY_CHARGE_STATE_FAILED    = 5,
        MAV_BATTERY_CHARGE_STATE_UNHEALTHY = 6,
        MAV_BATTERY_CHARGE_STATE_CHARGING  = 7,
    };
    Q_ENUM(MAV_BATTERY_CHARGE_STATE)

    // The station's vehicle classes (MAV_TYPE values standing for a class).
    using VehicleClass_t = int;

    // Name of one SYS_STATUS sensor bit; "Unknown sensor" for anything else.
    static QString mavSysStatusSensorToString(int sensor);
    // "MAV_RESULT_..." name of a command result.
    static QString mavResultToString(int result);
    // The vehicle class of a MAV_TYPE value.
    static VehicleClass_t vehicleClass(int mavType);
    // Fixed wing, rover/boat, sub, multi-rotor, VTOL, generic.
    static QList<VehicleClass_t> allVehicleClasses();
};

// Names of the MAVLink FTP opcodes, for the FTP client's log lines.
class MavlinkFTP
{
public:
    // "Unknown OpCode" for a value that is not an FTP opcode.
    static QString opCodeToString(uint8_t opCode);
};
