/*
 * Supplies telemetry groups with metadata paths and converts attitude quaternions to angles.
 */
#include "VehicleFactGroupSupport.h"
#include "VehicleResources.h"

#include <cmath>

QString vehicleFactMetaDataFile(const char* fileName)
{
    // Loading comes first, since the returned path can only be opened once the resources are
    // registered.
    initVehicleResources();
    return QStringLiteral(":/json/Vehicle/") + QLatin1String(fileName);
}

EulerAngles quaternionToEuler(const float q[4])
{
    const float a = q[0], b = q[1], c = q[2], d = q[3];
    const float aSq = a * a, bSq = b * b, cSq = c * c, dSq = d * d;
    const float dcm00 = aSq + bSq - cSq - dSq;
    // For a quarter turn, q = (0.707, 0, 0, 0.707), this is about 1 and dcm00 about 0, so yaw is
    // about pi/2.
    const float dcm10 = 2.0f * (b * c + a * d);
    const float dcm20 = 2.0f * (b * d - a * c);
    const float dcm21 = 2.0f * (a * b + c * d);
    const float dcm22 = aSq - bSq - cSq + dSq;

    EulerAngles euler;
    euler.roll  = std::atan2(dcm21, dcm22);
    // Rounding can push |dcm20| just past 1; clamp so the pitch stays defined.
    euler.pitch = std::asin(-std::fmax(-1.0f, std::fmin(1.0f, dcm20)));
    euler.yaw   = std::atan2(dcm10, dcm00);
    return euler;
}
