/*
 * Builds MANUAL_CONTROL messages from two kinds of input. Both builders zero a message, so
 * enabled_extensions stays 0 unless set, and pass stick values through toAxis, which bounds them
 * to int16. Pitch goes to x, roll to y, thrust to z and yaw to r.
 */
#include "ManualControl.h"

#include <cmath>
#include <cstring>

namespace ManualControl {

namespace {
// Truncation toward zero into the int16 range; NaN reads as centre.
int16_t toAxis(float value)
{
    // fmin and fmax drop a NaN operand, so without this test NaN would come out as 32767 instead
    // of 0.
    if (std::isnan(value)) {
        return 0;
    }
    // The bounds come before the cast because converting an out-of-range float to an integer is
    // undefined; 412.9 gives 412 and 40000 gives 32767.
    return static_cast<int16_t>(std::trunc(std::fmax(-32768.0f, std::fmin(32767.0f, value))));
}
}

mavlink_manual_control_t fromJoystick(uint8_t target, float roll, float pitch, float yaw, float thrust,
                                      uint16_t buttons, const short extendedAxes[4])
{
    mavlink_manual_control_t message;
    std::memset(&message, 0, sizeof(message));
    message.target        = target;
    message.x             = toAxis(pitch);
    message.y             = toAxis(roll);
    message.z             = toAxis(thrust);
    message.r             = toAxis(yaw);
    message.buttons       = buttons;
    message.extendedAxis1 = extendedAxes[0];
    message.extendedAxis2 = extendedAxes[1];
    message.extendedAxis3 = extendedAxes[2];
    message.extendedAxis4 = extendedAxes[3];
    return message;
}

mavlink_manual_control_t fromOnScreenSticks(uint8_t target, double roll, double pitch, double yaw, double thrust)
{
    mavlink_manual_control_t message;
    std::memset(&message, 0, sizeof(message));
    message.target             = target;
    message.x                  = toAxis(static_cast<float>(pitch * 1000.0));
    // A roll of 0.25 becomes 250 and is sent as -250.
    message.y                  = static_cast<int16_t>(-toAxis(static_cast<float>(roll * 1000.0)));
    message.z                  = toAxis(static_cast<float>(thrust * 1000.0));
    message.r                  = static_cast<int16_t>(-toAxis(static_cast<float>(yaw * 1000.0)));
    message.enabled_extensions = onScreenExtensions;
    message.extendedAxis1      = noDataAxis;
    message.extendedAxis2      = noDataAxis;
    message.extendedAxis3      = noDataAxis;
    message.extendedAxis4      = noDataAxis;
    return message;
}

} // namespace ManualControl
