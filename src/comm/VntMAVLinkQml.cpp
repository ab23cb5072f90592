/*
 * Maps MAVLink numbers to display names and vehicle types to the station's classes. Each function
 * is a lookup in constant data, with a fallback for values it does not know, so callers get a
 * usable result for any input. The cases are written as plain numbers, so a value added to an
 * enumeration in the header needs its own case here as well.
 */
#include "VntMAVLinkQml.h"

#include <QDebug>

namespace {

struct SensorName {
    int         bit;
    const char* name;
};

const SensorName sensorNames[] = {
    { 0x1,        "Gyro" },
    { 0x2,        "Accelerometer" },
    { 0x4,        "Magnetometer" },
    { 0x8,        "Absolute pressure" },
    { 0x10,       "Differential pressure" },
    { 0x20,       "GPS" },
    { 0x40,       "Optical flow" },
    { 0x80,       "Computer vision position" },
    { 0x100,      "Laser based position" },
    { 0x200,      "External ground truth" },
    { 0x400,      "Angular rate control" },
    { 0x800,      "Attitude stabilization" },
    { 0x1000,     "Yaw position" },
    { 0x2000,     "Z/altitude control" },
    { 0x4000,     "X/Y position control" },
    { 0x8000,     "Motor outputs / control" },
    { 0x10000,    "RC receiver" },
    { 0x20000,    "Gyro 2" },
    { 0x40000,    "Accelerometer 2" },
    { 0x80000,    "Magnetometer 2" },
    { 0x100000,   "GeoFence" },
    { 0x200000,   "AHRS" },
    { 0x400000,   "Terrain" },
    { 0x800000,   "Motors reversed" },
    { 0x1000000,  "Logging" },
    { 0x2000000,  "Battery" },
    { 0x4000000,  "Proximity" },
    { 0x8000000,  "Satellite Communication" },
    { 0x10000000, "Pre-Arm Check" },
    { 0x20000000, "Avoidance/collision prevention" },
};

// Each class is represented by one of the MAV_TYPE values that belong to it, so vehicleClass
// returns a class constant unchanged when it is given one.
constexpr int classFixedWing  = 1;
constexpr int classMultiRotor = 2;
constexpr int classAirship    = 7;
constexpr int classRoverBoat  = 10;
constexpr int classSub        = 12;
constexpr int classVTOL       = 20;
constexpr int classGeneric    = 0;

} // namespace

QString VntMAVLink::mavSysStatusSensorToString(int sensor)
{
    // The whole value is compared, not tested bit by bit: a mask with two bits set, such as 0x3,
    // matches no entry and ends in the warning.
    for (const SensorName& entry : sensorNames) {
        if (entry.bit == sensor) {
            return QString::fromLatin1(entry.name);
        }
    }
    qWarning() << "VntMAVLink::mavSysStatusSensorToString: Unknown sensor" << sensor;
    return QStringLiteral("Unknown sensor");
}

QString VntMAVLink::mavResultToString(int result)
{
    switch (result) {
    case 0: return QStringLiteral("MAV_RESULT_ACCEPTED");
    case 1: return QStringLiteral("MAV_RESULT_TEMPORARILY_REJECTED");
    case 2: return QStringLiteral("MAV_RESULT_DENIED");
    case 3: return QStringLiteral("MAV_RESULT_UNSUPPORTED");
    case 4: return QStringLiteral("MAV_RESULT_FAILED");
    case 5: return QStringLiteral("MAV_RESULT_IN_PROGRESS");
    // The number stays in the text so that a log still shows what arrived: 9 gives "MAV_RESULT
    // unknown 9".
    default: return QStringLiteral("MAV_RESULT unknown %1").arg(result);
    }
}

VntMAVLink::VehicleClass_t VntMAVLink::vehicleClass(int mavType)
{
    switch (mavType) {
    case 1:
        return classFixedWing;
    // Several types fold into one class: 13 returns 2, for example.
    case 2: case 3: case 4: case 13: case 14: case 15:
        return classMultiRotor;
    case 7:
        return classAirship;
    case 10: case 11:
        return classRoverBoat;
    case 12:
        return classSub;
    case 19: case 20: case 21: case 22: case 23: case 24: case 25:
        return classVTOL;
    // Types without a class of their own, negative numbers included, count as generic.
    default:
        return classGeneric;
    }
}

QList<VntMAVLink::VehicleClass_t> VntMAVLink::allVehicleClasses()
{
    // Built on the first call, then shared by later ones. The airship class is not in this list,
    // although vehicleClass can return it, so code that looks a vehicle's class up here must allow
    // for no match.
    static const QList<VehicleClass_t> classes = { classFixedWing, classRoverBoat, classSub, classMultiRotor, classVTOL, classGeneric };
    return classes;
}

QString MavlinkFTP::opCodeToString(uint8_t opCode)
{
    switch (opCode) {
    case 0:   return QStringLiteral("None");
    case 1:   return QStringLiteral("Terminate Session");
    case 2:   return QStringLiteral("Reset Sessions");
    case 3:   return QStringLiteral("List Directory");
    case 4:   return QStringLiteral("Open File RO");
    case 5:   return QStringLiteral("Read File");
    case 6:   return QStringLiteral("Create File");
    case 7:   return QStringLiteral("Write File");
    case 8:   return QStringLiteral("Remove File");
    case 9:   return QStringLiteral("Create Directory");
    case 10:  return QStringLiteral("Remove Directory");
    case 11:  return QStringLiteral("Open File WO");
    case 12:  return QStringLiteral("Truncate File");
    case 13:  return QStringLiteral("Rename");
    case 14:  return QStringLiteral("Calc File CRC32");
    case 15:  return QStringLiteral("Burst Read File");
    // Replies start at 128, apart from the requests; the values between 15 and 128 fall to the
    // default.
    case 128: return QStringLiteral("Ack");
    case 129: return QStringLiteral("Nak");
    default:  return QStringLiteral("Unknown OpCode");
    }
}
