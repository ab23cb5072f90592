import QtQuick 2.15

import Vantora 1.0

// Whether a joystick drives the vehicle; shown only while joysticks exist.
ToolIndicator {
    id:         root
    objectName: "joystickIndicator"
    caption:    qsTr("Joystick")

    readonly property var _manager:  typeof joystickManager !== "undefined" ? joystickManager : null
    readonly property var _joystick: _manager ? _manager.activeJoystick : null
    readonly property bool _enabled: vehicle && vehicle.joystickEnabled !== undefined ? vehicle.joystickEnabled : false

    shown:      _joystick !== null && _joystick !== undefined
    text:       _enabled ? qsTr("On") : qsTr("Off")
    level:      _enabled ? "good" : ""
    detailRows: popup.opened && _joystick ? [
        [qsTr("Joystick"), _joystick.name],
        [qsTr("Enabled"),  _enabled ? qsTr("Yes") : qsTr("No")],
    ] : []
}
