/*
 * Turns one sensitivity or feedback value into a set of gains. Each formula takes the part of the
 * input above a floor, scales it linearly, adds the gain's minimum and rounds.
 */
#include "MorvikTuningFormulas.h"

#include <algorithm>
#include <cmath>

namespace MorvikTuningFormulas {

namespace {

// The part of value above floor, with value first capped at ceiling.
double above(double value, double ceiling, double floor)
{
    // With ceiling 200 and floor 10, an input of 5 gives 0 and 300 gives 190.
    return std::max(0.0, std::min(value, ceiling) - floor);
}

} // namespace

double nearest(double value)
{
    if (value >= 0) {
        return std::trunc(value + 0.5);
    }
    // Halves upwards below zero too: -2.5 gives -2.
    const double whole = std::trunc(value - 1);
    return whole + std::trunc(value - whole + 0.5);
}

double roundToTenth(double value)
{
    return nearest(10 * value) / 10;
}

std::array<double, 3> rollPitchFeedback(double feedback)
{
    // Feedback of 10 or less gives 3, 4 and 10; 200 or more gives 22, 32 and 200.
    const double d = above(feedback, 200, 10);
    return { nearest(d * 19 / 190 + 3), nearest(d * 28 / 190 + 4), nearest(d * 190 / 190 + 10) };
}

std::array<double, 4> heightSense(double sense)
{
    const double d = above(sense, 100, 15);
    return { nearest(d * 1.2 / 85 + 0.5), nearest(d * 8.5 / 85 + 1.5), nearest(d * 85 / 85 + 15), nearest(d * 97.14 / 85 + 20) };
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
    // The position gains stop growing earlier than the rate gains: pcp1 reaches 1.6 at 500, pcp2
    // reaches 2 at 200.
    const double pcp1 = nearest((above(sense, 500, 50) * 1.1 / 450 + 0.5) * 10) / 10;
    const double pcp2 = nearest((above(sense, 200, 50) / 150 + 1) * 10) / 10;
    // The last gain uses pcp2 already rounded: at 110, pcp2 is 1.4 and 1.54 rounds to 1.5.
    return { nearest(d * 20 / 950 + 5), nearest(d * 28 / 950 + 7), nearest(d * 28 / 950 + 12), nearest(d * 62 / 950 + 18),
             pcp1, pcp2, nearest(pcp2 * 1.1 * 10) / 10 };
}

} // namespace MorvikTuningFormulas
