import QtQuick 2.15
import QtQuick.Shapes 1.15

import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

import "InstrumentText.js" as InstrumentText

// The round attitude instrument of a vehicle: horizon, rolling dial, pitch
// ladder and cross-hair inside a circle, with the heading below when asked.
// Without a vehicle it shows level flight and the heading "OFF".
// Nothing here needs a shader: the sky and ground are drawn as a disc and a
// disc segment, and every picture on top lies inside the circle, so the
// instrument looks the same with the OpenGL and the software scene graph.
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

        // Sky and ground inside the circle. In a frame turned by -roll about
        // the centre the horizon is level, one root height below the centre
        // per 45 degrees of pitch; the sky darkens over two heights above it,
        // the ground over one height below it.
        Shape {
            id:             _horizon
            objectName:     "roundHorizon"
            anchors.fill:   parent
            antialiasing:   true
            transform: Rotation {
                origin.x:   root.width / 2
                origin.y:   root.height / 2
                angle:      -root._rollAngle
            }

            readonly property real _r:        root.size / 2
            readonly property real _offset:   Math.max(0.01 - _r, Math.min(_r, root._pitchAngle * root.size / 45))
            readonly property real _horizonY: _r + _offset
            readonly property real _halfChord: Math.sqrt(Math.max(0, _r * _r - _offset * _offset))

            ShapePath {
                strokeWidth:    -1
                fillGradient: LinearGradient {
                    x1: 0; y1: _horizon._horizonY - 2 * root.size
                    x2: 0; y2: _horizon._horizonY
                    GradientStop { position: 0; color: Qt.hsla(0.6, 1.0, 0.25) }
                    GradientStop { position: 1; color: Qt.hsla(0.6, 0.5, 0.55) }
                }
                startX: 0
                startY: _horizon._r
                PathArc { x: 2 * _horizon._r; y: _horizon._r; radiusX: _horizon._r; radiusY: _horizon._r }
                PathArc { x: 0;               y: _horizon._r; radiusX: _horizon._r; radiusY: _horizon._r }
            }

            // The part of the disc below the horizon: along the horizon, then
            // round the bottom of the circle back to where it started.
            ShapePath {
                strokeWidth:    -1
                fillGradient: LinearGradient {
                    x1: 0; y1: _horizon._horizonY
                    x2: 0; y2: _horizon._horizonY + root.size
                    GradientStop { position: 0; color: Qt.hsla(0.25, 0.5, 0.45) }
                    GradientStop { position: 1; color: Qt.hsla(0.25, 0.75, 0.25) }
                }
                startX: _horizon._r - _horizon._halfChord
                startY: _horizon._horizonY
                PathLine { x: _horizon._r + _horizon._halfChord; y: _horizon._horizonY }
                PathArc {
                    x:              _horizon._r - _horizon._halfChord
                    y:              _horizon._horizonY
                    radiusX:        _horizon._r
                    radiusY:        _horizon._r
                    useLargeArc:    _horizon._offset < 0
                }
            }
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
