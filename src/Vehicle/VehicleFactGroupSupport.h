#pragma once

#include <QString>

#include <limits>

// Shared by the vehicle's telemetry fact groups.

// The resource path of a telemetry group's metadata file, with the vehicle
// resources loaded (they live in a static library).
QString vehicleFactMetaDataFile(const char* fileName);

// The value a telemetry fact holds while the vehicle reports none; the user
// interface shows it as no value.
inline double notAvailable()
{
    return std::numeric_limits<double>::quiet_NaN();
}

// value / divisor, or NaN when the field holds its "not available" value.
template<typename T>
double scaledOrNaN(T value, T invalid, double divisor = 1.0)
{
    return value == invalid ? notAvailable() : value / divisor;
}

// Attitude angles in radians.
struct EulerAngles {
    float roll;
    float pitch;
    float yaw;
};

// Quaternion (w, x, y, z) to Euler angles through the direction cosine
// matrix, as MAVLink defines the conversion.
EulerAngles quaternionToEuler(const float q[4]);
