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

// The MAVLink file-transfer sub-protocol: the request record carried in the
// payload of FILE_TRANSFER_PROTOCOL, its opcodes and Nak error codes, and the
// names of the opcodes for the FTP client's log lines.
class MavlinkFTP
{
public:
    enum OpCode_t : uint8_t {
        kCmdNone               = 0,
        kCmdTerminateSession   = 1,
        kCmdResetSessions      = 2,
        kCmdListDirectory      = 3,
        kCmdOpenFileRO         = 4,
        kCmdReadFile           = 5,
        kCmdCreateFile         = 6,
        kCmdWriteFile          = 7,
        kCmdRemoveFile         = 8,
        kCmdCreateDirectory    = 9,
        kCmdRemoveDirectory    = 10,
        kCmdOpenFileWO         = 11,
        kCmdTruncateFile       = 12,
        kCmdRename             = 13,
        kCmdCalcFileCRC32      = 14,
        kCmdBurstReadFile      = 15,
        kRspAck                = 128,
        kRspNak                = 129,
    };

    enum ErrorCode_t : uint8_t {
        kErrNone               = 0,
        kErrFail               = 1,
        kErrFailErrno          = 2,
        kErrInvalidDataSize    = 3,
        kErrInvalidSession     = 4,
        kErrNoSessionsAvailable = 5,
        kErrEOF                = 6,
        kErrUnknownCommand     = 7,
        kErrFailFileExists     = 8,
        kErrFailFileProtected  = 9,
        kErrFailFileNotFound   = 10,
    };

    static constexpr int dataMax = 239;   // bytes of data one request carries

#pragma pack(push, 1)
    // The 251-byte payload of FILE_TRANSFER_PROTOCOL, little-endian.
    struct RequestHeader {
        uint16_t seqNumber;
        uint8_t  session;
        uint8_t  opcode;
        uint8_t  size;          // valid bytes in data
        uint8_t  req_opcode;    // in a reply: the opcode answered
        uint8_t  burstComplete; // in a burst reply: last packet of the burst
        uint8_t  padding;
        uint32_t offset;
    };
    struct Request {
        RequestHeader hdr;
        uint8_t       data[dataMax];
    };
#pragma pack(pop)
    static_assert(sizeof(Request) == 251, "FTP request layout");

    // "Unknown OpCode" for a value that is not an FTP opcode.
    static QString opCodeToString(uint8_t opCode);
};
