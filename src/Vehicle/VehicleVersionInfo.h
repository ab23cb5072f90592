#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// What the initial-connect sequence has learned of a connected vehicle's
// MAVLink version (PROTOCOL_VERSION and the framing of its frames) and of its
// second unique id. Written by the sequence and the receive path.
struct VehicleVersionInfo
{
    bool     protocolVersionRequestComplete = false;
    unsigned reportedMaxProtoVersion        = 0;       // from PROTOCOL_VERSION; 0 unknown
    bool     heardMavlink2                  = false;   // a frame of the vehicle came as MAVLink 2
    bool     heardMavlink1                  = false;

    QByteArray uid2;                                   // first 16 bytes of AUTOPILOT_VERSION's uid2
    bool       uid2Received = false;

    bool     latestStableChecked      = false;
    uint16_t autopilotVersionRequests = 0;             // re-requests for a missing uid2
};
