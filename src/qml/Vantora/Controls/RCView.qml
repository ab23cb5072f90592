import QtQuick 2.15

import Vantora.Palette 1.0

// A transmitter picture whose sticks and buttons move with the radio's
// channels. While showHelp is set the help dots show the targets of the
// current calibration step instead.
Image {
    id:         root
    source:     _dark ? "/res/calibration/RadioViewRaw.png" : "/res/calibration/RadioViewRawLight.png"
    fillMode:   Image.PreserveAspectFit
    smooth:     true

    property int  hand_type:    0
    property int  chan_count:   0
    property real thr_value:    0
    property real yaw_value:    0
    property real pit_value:    0
    property real rol_value:    0
    property real bt1_value:    0
    property real bt2_value:    0
    property real bt3_value:    0
    property real bt4_value:    0
    property bool showHelp:     false
    property real help_thr_value: 0
    property real help_yaw_value: 0
    property real help_pit_value: 0
    property real help_rol_value: 0
    property real help_bt1_value: 0
    property real help_bt2_value: 0
    property real help_bt3_value: 0
    property real help_bt4_value: 0

    VntPalette { id: _vntPal }

    readonly property bool  _dark:      _vntPal.globalTheme === VntPalette.Dark
    readonly property color _helpColor: _dark ? "yellow" : "blue"
    // Positions are fractions of the picture as drawn: inside a box of
    // another shape the picture is fitted, not stretched, and the sticks
    // must stay on it.
    readonly property real  _pictureWidth:  paintedWidth > 0 ? paintedWidth : width
    readonly property real  _pictureHeight: paintedHeight > 0 ? paintedHeight : height
    readonly property real  _scale:     0.2 * _pictureWidth
    readonly property real  _dotSize:   _pictureWidth * 0.03

    // Axis of each stick by hand type: [left horizontal, left vertical, right horizontal, right vertical].
    readonly property var _axes: hand_type === 1 ? [ "yaw", "pit", "rol", "thr" ]
                               : hand_type === 2 ? [ "rol", "pit", "yaw", "thr" ]
                                                 : [ "yaw", "thr", "rol", "pit" ]

    function _clamp(value) { return Math.max(-50, Math.min(50, value)) }
    function _value(axis, help) { return _clamp(root[(help ? "help_" : "") + axis + "_value"]) }

    // Offsets from the image centre.
    function _stickX(centre, axis, help) { return centre + _value(axis, help) * _scale * 0.01 }
    function _stickY(centre, axis, help) { return centre - _value(axis, help) * _scale * 0.01 }

    readonly property real _leftCentreX:  -0.223 * _pictureWidth
    readonly property real _rightCentreX:  0.227 * _pictureWidth
    readonly property real _centreY:       0.125 * _pictureHeight

    Component {
        id: _stickComponent

        Item {
            anchors.fill: parent
            property bool leftStick

            readonly property real _centreX: leftStick ? root._leftCentreX : root._rightCentreX
            readonly property string _hAxis: root._axes[leftStick ? 0 : 2]
            readonly property string _vAxis: root._axes[leftStick ? 1 : 3]

            // Help dot: the target while showing help, else the centre.
            Rectangle {
                x:      root.width / 2 + (root.showHelp ? root._stickX(_centreX, _hAxis, true) : _centreX) - width / 2
                y:      root.height / 2 + (root.showHelp ? root._stickY(root._centreY, _vAxis, true) : root._centreY) - height / 2
                width:  root._dotSize
                height: width
                radius: width / 2
                color:  root._helpColor
            }
            // Live dot.
            Rectangle {
                objectName: parent.leftStick ? "leftStickDot" : "rightStickDot"
                x:       root.width / 2 + root._stickX(_centreX, _hAxis, false) - width / 2
                y:       root.height / 2 + root._stickY(root._centreY, _vAxis, false) - height / 2
                width:   root._dotSize
                height:  width
                radius:  width / 2
                color:   "orange"
                visible: !root.showHelp
            }
        }
    }

    Loader { anchors.fill: parent; sourceComponent: _stickComponent; onLoaded: item.leftStick = true }
    Loader { anchors.fill: parent; sourceComponent: _stickComponent; onLoaded: item.leftStick = false }

    Repeater {
        objectName: "rcButtons"
        model: [ -0.307, -0.103, 0.103, 0.307 ]

        Item {
            objectName: "rcButton" + (index + 1)
            x:          root.width / 2 + modelData * root._pictureWidth - width / 2
            y:          root.height / 2 - 0.27 * root._pictureHeight - height / 2
            width:      root._dotSize
            height:     root._dotSize * 4
            visible:    root.showHelp || root.chan_count >= 5 + index

            readonly property real _value: root[(root.showHelp ? "help_" : "") + "bt" + (index + 1) + "_value"]

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width:  2
                height: parent.height
                color:  "grey"
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y:      parent.height / 2 + 0.2 * parent._value - height / 2
                width:  root._dotSize
                height: width
                radius: width / 2
                color:  root._helpColor
            }
        }
    }
}
