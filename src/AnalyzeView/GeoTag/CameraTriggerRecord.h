#pragma once

#include <cstdint>

// One camera trigger read from a flight log: when the camera fired, the
// picture's sequence number and where the vehicle was. Every field starts at
// zero, so a parser fills only what its log carries.
struct CameraTriggerRecord
{
    double   timestamp          = 0;  // seconds
    double   timestampUTC       = 0;  // seconds
    uint32_t imageSequence      = 0;
    double   latitude           = 0;  // degrees
    double   longitude          = 0;  // degrees
    float    altitude           = 0;  // metres
    float    groundDistance     = 0;  // metres
    float    attitudeQuaternion[4] = { 0, 0, 0, 0 };
    uint8_t  captureResult      = 0;
};
