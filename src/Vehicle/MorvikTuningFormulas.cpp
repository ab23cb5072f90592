#include "MorvikTuningFormulas.h"

#include <algorithm>
#include <cmath>

namespace MorvikTuningFormulas {

namespace {

// The part of value above floor, with value first capped at ceiling.
double above(double value, double ceiling, double floor)
{
    return std::max(0.0, std::min(value, ceiling) - floor);
}

double nearestTenth(double value)
{
    return nearest(10 * value) / 10;
}

} // namespace

double nearest(double value)
{
    return std::floor(value + 0.5);
}

std::array<double, 3> rollPitchFeedback(double feedback)
{
    const double d = above(feedback, 200, 10);
    return { nearest(d * 19 / 190 + 3), nearest(d * 28 / 190 + 4), nearest(d + 10) };
}

std::array<double, 4> heightSense(double sense)
{
    const double d = above(sense, 100, 15);
    return { nearest(d * 1.2 / 85 + 0.5), nearest(d * 8.5 / 85 + 1.5), nearest(d + 15), nearest(d * 97.14 / 85 + 20) };
}

std::array<double, 4> yawSense(double sense)
{
    const double d   = above(sense, 500, 30);
    const double yaw = nearest(d * 50 / 470 + 10);
    return { nearest(d * 9 / 470 + 1), nearest(d * 12 / 470 + 3), yaw, yaw };
}

std::array<double, 7> rollPitchSense(double sense)
{
    const double d    = above(sense, 1000, 50);
    const double pcp1 = nearestTenth(above(sense, 500, 50) * 1.1 / 450 + 0.5);
    const double pcp2 = nearestTenth(above(sense, 200, 50) / 150 + 1);
    return { nearest(d * 20 / 950 + 5), nearest(d * 28 / 950 + 7), nearest(d * 28 / 950 + 12), nearest(d * 62 / 950 + 18),
             pcp1, pcp2, nearestTenth(1.1 * pcp2) };
}

} // namespace MorvikTuningFormulas
