#pragma once

#include "MavlinkTypes.h"
#include "mavlink_msg_manual_control.h"

// The contents of the MANUAL_CONTROL messages the station sends, in the
// vendor's 26-byte form. Pure functions, so the scaling is testable without a link.
namespace ManualControl {

// Extended-axis value meaning "this axis carries no data".
constexpr short noDataAxis = 32767;
// enabled_extensions of messages from the on-screen sticks.
constexpr uint8_t onScreenExtensions = 0x80;

// From a joystick: roll, pitch, yaw and thrust already in manual-control
// units, truncated toward zero; extensions off.
mavlink_manual_control_t fromJoystick(uint8_t target, float roll, float pitch, float yaw, float thrust,
                                      uint16_t buttons, const short extendedAxes[4]);

// From the on-screen sticks: values in -1..1, scaled by 1000; roll and yaw
// are negated after truncation; every extended axis is noDataAxis.
mavlink_manual_control_t fromOnScreenSticks(uint8_t target, double roll, double pitch, double yaw, double thrust);

} // namespace ManualControl
