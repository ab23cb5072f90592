import QtQuick 2.15

import Vantora.ScreenTools 1.0

// The head-up attitude display: the roll dial turns about its bottom centre
// under a fixed pointer; it stays level while not active.
Item {
    id: root

    property bool active:     false
    property real rollAngle:  0
    property real pitchAngle: 0
    property bool showPitch:  true

    readonly property real _rollAngle:  active ? rollAngle : 0
    readonly property real _pitchAngle: active ? pitchAngle : 0

    Image {
        id:                 _rollDial
        anchors.bottom:     parent.verticalCenter
        anchors.left:       parent.left
        anchors.right:      parent.right
        source:             "/qmlimages/rollDialWhite.svg"
        sourceSize.width:   width
        fillMode:           Image.PreserveAspectFit
        smooth:             true
        transform: Rotation {
            origin.x:   _rollDial.width / 2
            origin.y:   _rollDial.height
            angle:      -root._rollAngle
        }
    }

    Image {
        anchors.fill:       _rollDial
        source:             "/qmlimages/rollPointerWhite.svg"
        sourceSize.width:   width
        fillMode:           Image.PreserveAspectFit
        smooth:             true
    }

    Image {
        anchors.centerIn:   parent
        width:              parent.width
        source:             "/qmlimages/crossHair.svg"
        sourceSize.width:   width
        fillMode:           Image.PreserveAspectFit
        smooth:             true
    }

    VntPitchIndicator {
        anchors.centerIn:   parent
        visible:            root.showPitch
        size:               ScreenTools.defaultFontPixelHeight * 10
        pitchAngle:         root._pitchAngle
        rollAngle:          root._rollAngle
        color:              Qt.rgba(0, 0, 0, 0)
    }
}
