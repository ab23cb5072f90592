#pragma once

#include <cstdint>

// The records a receiver driver fills. Plain value types: the provider thread
// copies them into queued signals, so they must stay trivially copyable.

// One navigation solution.
struct GPSPositionMessage
{
    uint64_t timestampMs     = 0;   // host steady clock when the solution was decoded
    int32_t  lat             = 0;   // 1e-7 degrees
    int32_t  lon             = 0;   // 1e-7 degrees
    int32_t  alt             = 0;   // millimetres above mean sea level
    int32_t  altEllipsoid    = 0;   // millimetres above the WGS84 ellipsoid
    uint8_t  fixType         = 0;   // 0-1 no fix, 2 2D, 3 3D, 4 DGPS, 5 RTK float, 6 RTK fixed
    uint8_t  satellitesUsed  = 0;
    float    eph             = 0;   // horizontal accuracy, metres
    float    epv             = 0;   // vertical accuracy, metres
    float    velN            = 0;   // m/s
    float    velE            = 0;   // m/s
    float    velD            = 0;   // m/s
    float    hdop            = 0;
    float    vdop            = 0;
};

// The satellites in view.
struct GPSSatelliteMessage
{
    static constexpr int maxSatellites = 40;

    uint64_t timestampMs = 0;
    uint8_t  count       = 0;       // satellites in view (entries used below)
    uint8_t  svid[maxSatellites]      = {};
    uint8_t  used[maxSatellites]      = {};   // 1 when used in the solution
    int8_t   elevation[maxSatellites] = {};   // degrees
    uint16_t azimuth[maxSatellites]   = {};   // degrees, 0-359
    uint8_t  snr[maxSatellites]       = {};   // dB-Hz
};

// The base station's survey-in progress as handed to the surveyInStatus callback.
struct SurveyInStatus
{
    double   latitude      = 0;     // degrees
    double   longitude     = 0;     // degrees
    float    altitude      = 0;     // metres (WGS84)
    uint32_t mean_accuracy = 0;     // millimetres
    uint32_t duration      = 0;     // seconds
    uint8_t  flags         = 0;     // bit 0 valid, bit 1 active
};
