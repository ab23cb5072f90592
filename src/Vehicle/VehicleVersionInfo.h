#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// What a connected vehicle has told the station about its MAVLink version, its
// board and its firmware (PROTOCOL_VERSION, AUTOPILOT_VERSION and the framing
// of its frames). Written by the initial-connect sequence and the receive
// path; read through the vehicle's accessors.
struct VehicleVersionInfo
{
    static constexpr int versionTypeOfficial = 255;   // FIRMWARE_VERSION_TYPE_OFFICIAL

    bool     protocolVersionRequestComplete = false;
    unsigned reportedMaxProtoVersion        = 0;       // from PROTOCOL_VERSION; 0 unknown
    bool     heardMavlink2                  = false;   // a frame of the vehicle came as MAVLink 2
    bool     heardMavlink1                  = false;

    uint32_t   boardVersion = 0;
    uint64_t   vehicleUID   = 0;
    QByteArray uid2;                                   // first 16 bytes of uid2
    bool       uid2Received = false;

    int firmwareMajorVersion       = -1;
    int firmwareMinorVersion       = -1;
    int firmwarePatchVersion       = -1;
    int firmwareVersionType        = versionTypeOfficial;
    int firmwareCustomMajorVersion = -1;
    int firmwareCustomMinorVersion = -1;
    int firmwareCustomPatchVersion = -1;
    QString gitHash;

    bool     latestStableChecked      = false;
    uint16_t autopilotVersionRequests = 0;             // re-requests for a missing uid2
};
