#pragma once

// What a joystick needs of the vehicle it drives. The polling thread calls
// both operations, so an implementation must be safe off the GUI thread.
class JoystickTarget
{
public:
    virtual ~JoystickTarget() = default;

    // Whether the user has switched joystick control on for this vehicle.
    virtual bool joystickEnabled() const = 0;
    // Sends one manual-control sample; values are already in MANUAL_CONTROL units.
    virtual void sendJoystickDataThreadSafe(float roll, float pitch, float yaw, float thrust,
                                            unsigned short buttons, unsigned char unused,
                                            short extendedAxes[4]) = 0;
};
