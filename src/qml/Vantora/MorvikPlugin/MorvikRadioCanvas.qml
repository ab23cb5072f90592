import QtQuick 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Two transmitter sticks drawn for the operator's stick style, each knob
// placed by the calibrated channels (percent, -1 without a value). The stick
// that the calibration step asks for is marked and its target drawn.
//   American Mode: left yaw / throttle, right roll / pitch.
//   Japanese Mode: left yaw / pitch,    right roll / throttle.
//   Chinese Mode:  left roll / pitch,   right yaw / throttle.
Item {
    id: _root

    // Calibrated channels in the flight controller's order: throttle, yaw, pitch, roll, ...
    property var  channelValues: []
    property int  stickStyle:    0
    property int  currentStep:   -1

    implicitWidth:  ScreenTools.defaultFontPixelWidth * 50
    implicitHeight: ScreenTools.defaultFontPixelWidth * 24

    // Channel index (0 throttle, 1 yaw, 2 pitch, 3 roll) of each stick axis per style.
    readonly property var _axes: [
        { leftX: 1, leftY: 0, rightX: 3, rightY: 2 },
        { leftX: 1, leftY: 2, rightX: 3, rightY: 0 },
        { leftX: 3, leftY: 2, rightX: 1, rightY: 0 }
    ]
    readonly property var _style: _axes[Math.max(0, Math.min(2, stickStyle))]

    // The channel that step 1 to 8 moves and where: -1 low or left, 1 high or right.
    function _stepChannel(step) { return step >= 1 && step <= 8 ? (step - 1) % 4 : -1 }
    function _stepSide(step)    { return step >= 1 && step <= 4 ? -1 : 1 }

    function _percent(channel) {
        var value = channel < channelValues.length ? channelValues[channel] : -1
        return value === undefined || value < 0 ? 50 : value
    }

    VntPalette { id: _vntPal }

    Row {
        anchors.centerIn:   parent
        spacing:            ScreenTools.defaultFontPixelWidth * 4

        Repeater {
            model: 2

            Rectangle {
                id:             _stickBox
                objectName:     index === 0 ? "leftStick" : "rightStick"
                width:          _root.height * 0.9
                height:         width
                radius:         width / 2
                color:          "transparent"
                border.width:   _marked ? 3 : 1
                border.color:   _marked ? _vntPal.colorOrange : _vntPal.text

                readonly property int  _xChannel: index === 0 ? _root._style.leftX : _root._style.rightX
                readonly property int  _yChannel: index === 0 ? _root._style.leftY : _root._style.rightY
                readonly property int  _stepChannel: _root._stepChannel(_root.currentStep)
                readonly property bool _marked: _stepChannel >= 0 && (_stepChannel === _xChannel || _stepChannel === _yChannel)

                // Cross hairs.
                Rectangle { anchors.centerIn: parent; width: parent.width; height: 1; color: _vntPal.text; opacity: 0.4 }
                Rectangle { anchors.centerIn: parent; width: 1; height: parent.height; color: _vntPal.text; opacity: 0.4 }

                // Where the step wants the stick.
                Rectangle {
                    visible:        _stickBox._marked
                    width:          _knob.width
                    height:         width
                    radius:         width / 2
                    color:          "transparent"
                    border.width:   2
                    border.color:   _vntPal.colorOrange
                    readonly property int _side: _root._stepSide(_root.currentStep)
                    x: _stickBox._stepChannel === _stickBox._xChannel ? (_side < 0 ? 0 : _stickBox.width - width) : (_stickBox.width - width) / 2
                    y: _stickBox._stepChannel === _stickBox._yChannel ? (_side < 0 ? _stickBox.height - height : 0) : (_stickBox.height - height) / 2
                }

                Rectangle {
                    id:     _knob
                    width:  _stickBox.width / 6
                    height: width
                    radius: width / 2
                    color:  _vntPal.colorBlue
                    x:      (_stickBox.width - width) * _root._percent(_stickBox._xChannel) / 100
                    y:      (_stickBox.height - height) * (100 - _root._percent(_stickBox._yChannel)) / 100
                }
            }
        }
    }
}
