#pragma once

#include <cstdint>

// The vendor's IMU masks of SYS_STATUS: four bits per sensor kind, one bit per
// sensor instance. One mask says which sensors are present, the other which
// of them are available (calibrated).
namespace ImuCalibrationFlags {

enum Kind {
    Accelerometers = 0,     // bits 0-3
    Gyroscopes     = 4,     // bits 4-7
    Compasses      = 8,     // bits 8-11
};

// Some sensor of the kind is present.
constexpr bool present(uint32_t presentMask, Kind kind)
{
    return ((presentMask >> kind) & 0xFu) != 0;
}

// Every present sensor of the kind is also available: none waits for calibration.
constexpr bool calibrated(uint32_t presentMask, uint32_t availableMask, Kind kind)
{
    return (((presentMask & ~availableMask) >> kind) & 0xFu) == 0;
}

// All three kinds present and calibrated.
constexpr bool setupComplete(uint32_t presentMask, uint32_t availableMask)
{
    for (Kind kind : { Accelerometers, Gyroscopes, Compasses }) {
        if (!present(presentMask, kind) || !calibrated(presentMask, availableMask, kind)) {
            return false;
        }
    }
    return true;
}

} // namespace ImuCalibrationFlags
