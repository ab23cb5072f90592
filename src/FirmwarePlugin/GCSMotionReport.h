#pragma once

#include <cstdint>

// The ground station's own motion, handed to a vehicle's firmware plugin in
// follow-me. Fields not known in a cycle stay 0.
struct GCSMotionReport {
    int32_t latInt          = 0;   // degrees x 1e7, truncated
    int32_t lonInt          = 0;   // degrees x 1e7, truncated
    double  altMetersAMSL   = 0;
    double  headingDegrees  = 0;
    double  vxMetersPerSec  = 0;   // north
    double  vyMetersPerSec  = 0;   // east
    double  vzMetersPerSec  = 0;   // down
    double  pos_std_dev[3]  = { 0, 0, 0 };   // horizontal, horizontal, vertical (m)
};
