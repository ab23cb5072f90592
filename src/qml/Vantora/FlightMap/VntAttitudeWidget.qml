import QtQuick 2.15
import QtGraphicalEffects 1.12

import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

import "InstrumentText.js" as InstrumentText

// The round attitude instrument of a vehicle: horizon, rolling dial, pitch
// ladder and cross-hair inside a circle, with the heading below when asked.
// Without a vehicle it shows level flight and the heading "OFF".
Item {
    id:     root
    width:  size
    height: size

    property var  vehicle:      null
    property real size
    property bool showPitch:    true
    property bool showHeading:  false

    readonly property real _rollAngle:  vehicle ? vehicle.roll.value : 0
    readonly property real _pitchAngle: vehicle ? vehicle.pitch.value : 0
    readonly property string headingText: InstrumentText.headingText(vehicle ? vehicle.heading.value : undefined)

    Item {
        id:             _instrument
        anchors.fill:   parent
        visible:        false

        VntArtificialHorizon {
            rollAngle:      root._rollAngle
            pitchAngle:     root._pitchAngle
            anchors.fill:   parent
        }

        Image {
            anchors.fill:   parent
            source:         "/qmlimages/attitudePointer.svg"
            sourceSize.height: height
            fillMode:       Image.PreserveAspectFit
            smooth:         true
        }

        Image {
            anchors.fill:   parent
            source:         "/qmlimages/attitudeDial.svg"
            sourceSize.height: height
            fillMode:       Image.PreserveAspectFit
            smooth:         true
            transform: Rotation {
                origin.x:   root.width / 2
                origin.y:   root.height / 2
                angle:      -root._rollAngle
            }
        }

        VntPitchIndicator {
            id:                     _pitchIndicator
            anchors.verticalCenter: parent.verticalCenter
            anchors.horizontalCenter: parent.horizontalCenter
            visible:                root.showPitch
            size:                   root.size * 0.5
            pitchAngle:             root._pitchAngle
            rollAngle:              root._rollAngle
            color:                  Qt.rgba(0, 0, 0, 0)
        }

        Image {
            anchors.centerIn:   parent
            source:             "/qmlimages/crossHair.svg"
            width:              root.size * 0.75
            sourceSize.width:   width
            fillMode:           Image.PreserveAspectFit
            smooth:             true
        }
    }

    Rectangle {
        id:             _mask
        anchors.fill:   _instrument
        radius:         width / 2
        color:          "black"
        visible:        false
    }

    OpacityMask {
        anchors.fill:   _instrument
        source:         _instrument
        maskSource:     _mask
    }

    Rectangle {
        anchors.fill:   _instrument
        radius:         width / 2
        color:          "transparent"
        border.color:   "transparent"
    }

    VntLabel {
        objectName:                 "headingText"
        anchors.bottom:             parent.bottom
        anchors.bottomMargin:       Math.round(ScreenTools.defaultFontPixelHeight * 0.75)
        anchors.horizontalCenter:   parent.horizontalCenter
        text:                       root.headingText
        color:                      "white"
        visible:                    root.showHeading
    }
}
