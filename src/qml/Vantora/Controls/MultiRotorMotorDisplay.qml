import QtQuick 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The motor layout of a multirotor: rotors with their numbers and turning
// directions around the centre, and an arrow to the front. Three motors and
// six coaxial motors are not drawn.
Item {
    id: root

    property int  motorCount: 4
    property bool xConfig:    true
    property bool coaxial:    true

    readonly property color _cwColor:  "#15ce15"
    readonly property color _ccwColor: "#1283e0"

    readonly property bool _unsupported:    motorCount === 3 || (motorCount === 6 && coaxial)
    readonly property int  _motorsPerSide:  coaxial ? motorCount / 2 : motorCount
    readonly property real _rotorRadius:    height / 8
    readonly property real _armLength:      height / 2 - ((_motorsPerSide === 4 && xConfig) ? 0 : _rotorRadius)
    readonly property real _angleStep:      _motorsPerSide > 0 ? 2 * Math.PI / _motorsPerSide : 0
    readonly property real _angleOffset:    ((xConfig && _motorsPerSide !== 6) || (!xConfig && _motorsPerSide === 6)) ? _angleStep / 2 : 0

    // Motor numbers in rotor order.
    readonly property var _topNumbers: {
        if (coaxial) {
            return [ 4, 3, 2, 1 ]
        }
        if (motorCount === 4) {
            return xConfig ? [ 4, 2, 3, 1 ] : [ 1, 4, 2, 3 ]
        }
        if (motorCount === 6) {
            return xConfig ? [ 1, 4, 6, 2, 3, 5 ] : [ 6, 2, 3, 5, 1, 4 ]
        }
        return [ 8, 4, 2, 6, 7, 5, 1, 3 ]
    }
    readonly property var _bottomNumbers: [ 7, 8, 5, 6 ]

    // Whether the first rotor of a layer turns clockwise.
    readonly property bool _topStartsClockwise: !(motorCount === 4 && !xConfig && !coaxial)

    VntPalette { id: _vntPal }

    readonly property color _markColor: _vntPal.globalTheme === VntPalette.Light ? "black" : "white"

    function _rotorX(i) { return width / 2 + _armLength * Math.cos(i * _angleStep + _angleOffset) }
    function _rotorY(i) { return height / 2 + _armLength * Math.sin(i * _angleStep + _angleOffset) }

    Component {
        id: _rotorComponent

        Item {
            id:     _rotor
            x:      root._rotorX(rotorIndex) - width / 2
            y:      root._rotorY(rotorIndex) - height / 2
            width:  root._rotorRadius * 2
            height: width

            property int  rotorIndex
            property int  motorNumber
            property bool clockwise
            property bool topOfCoaxial: false

            Rectangle {
                anchors.fill:   parent
                radius:         width / 2
                color:          _rotor.topOfCoaxial ? "black" : (_rotor.clockwise ? root._cwColor : root._ccwColor)
                opacity:        0.8
            }
            VntColoredImage {
                anchors.fill:       parent
                source:             _rotor.clockwise ? "/qmlimages/ArrowCW.svg" : "/qmlimages/ArrowCCW.svg"
                sourceSize.height:  height
                rotation:           _rotor.clockwise ? 45 : -45
                color:              root._markColor
            }
            VntLabel {
                anchors.centerIn:   parent
                text:               _rotor.motorNumber
                color:              root._markColor
            }
        }
    }

    Repeater {
        objectName: "bottomRotors"
        model:      root._unsupported || !root.coaxial ? 0 : root._motorsPerSide
        Loader {
            sourceComponent: _rotorComponent
            onLoaded: {
                item.rotorIndex = index
                item.motorNumber = root._bottomNumbers[index % root._bottomNumbers.length]
                item.clockwise = (index % 2) === 1
            }
        }
    }

    Repeater {
        objectName: "topRotors"
        model:      root._unsupported ? 0 : root._motorsPerSide
        Loader {
            sourceComponent: _rotorComponent
            onLoaded: {
                item.rotorIndex = index
                item.motorNumber = root._topNumbers[index % root._topNumbers.length]
                item.clockwise = ((index % 2) === 0) === root._topStartsClockwise
                item.topOfCoaxial = root.coaxial
            }
        }
    }

    VntColoredImage {
        anchors.centerIn:   parent
        width:              root._rotorRadius * 2
        height:             width
        sourceSize.height:  height
        source:             "/qmlimages/ArrowDirection.svg"
        color:              root._markColor
        visible:            !root._unsupported
    }
}
