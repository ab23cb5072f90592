#pragma once

#include <array>

// The sensitivity-to-gain formulas of the vendor's setup pages (vehicle
// settings, multirotor tuning) and of the vehicle's QML invokables: from one sensitivity (or feedback)
// value the user picks, the gains written to the flight controller. Every
// output is rounded to the nearest integer (halves upwards) or, for the
// position-control gains, to one decimal place. Pure functions.
namespace MorvikTuningFormulas {

// Nearest integer, halves upwards.
double nearest(double value);
// Nearest tenth, halves upwards: how computed gains are compared with the
// one-decimal values the flight controller holds.
double roundToTenth(double value);

// Roll/pitch feedback (clamped to 0..200): three gains.
std::array<double, 3> rollPitchFeedback(double feedback);
// Height sensitivity (clamped to 0..100): four gains.
std::array<double, 4> heightSense(double sense);
// Yaw sensitivity (clamped to 0..500): four gains, the last two equal.
std::array<double, 4> yawSense(double sense);
// Roll/pitch sensitivity (clamped to 0..1000): four rate gains, then the two
// position-control gains and the horizontal-velocity gain (tenths).
std::array<double, 7> rollPitchSense(double sense);

// The value of "Init_CalibESC" by which the flight controller is asked to
// calibrate the ESCs at its next power-on (the tuning page and the setting
// pages' ESC page); any other value means not armed.
constexpr int escCalibrationArmed = 1;

} // namespace MorvikTuningFormulas
