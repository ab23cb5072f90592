import QtQuick 2.15

// The gimbal settings of a submarine: the common page and the speed at which
// the joystick moves the camera.
APMCameraComponent {
    showJoystickSpeed: true
}
