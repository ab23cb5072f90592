import QtQuick 2.15

import Vantora.ScreenTools 1.0

// The compass ring of a vehicle: the pointer turned by the heading over the
// dial, inside a black circle. Without a vehicle it points to 0.
// The pointer and the dial lie inside the circle, so they are drawn as they
// are, without a shader mask: the ring looks the same with the OpenGL and the
// software scene graph.
Item {
    id:     root
    width:  size
    height: size

    property var  vehicle: null
    property real size:    ScreenTools.defaultFontPixelHeight * 10

    readonly property real heading:     vehicle ? vehicle.heading.value : 0
    readonly property real _sizeRatio:  ScreenTools.isTinyScreen ? (size / (10 * ScreenTools.defaultFontPixelHeight)) * 0.5
                                                                 : size / (10 * ScreenTools.defaultFontPixelHeight)
    readonly property int  _fontSize:   Math.round(ScreenTools.defaultFontPointSize * _sizeRatio)

    Rectangle {
        anchors.fill:   parent
        radius:         width / 2
        color:          "black"
    }

    Item {
        id:             _instrument
        anchors.fill:   parent

        Image {
            objectName:         "compassPointer"
            anchors.fill:       parent
            anchors.margins:    -10
            source:             "/qmlimages/attitudePointer.svg"
            sourceSize.height:  height
            fillMode:           Image.PreserveAspectFit
            smooth:             true
            transform: Rotation {
                origin.x:   (root.width + 20) / 2
                origin.y:   (root.height + 20) / 2
                angle:      root.heading
            }
        }

        Image {
            anchors.fill:       parent
            source:             "/qmlimages/compassInstrumentDial.svg"
            sourceSize.height:  height
            fillMode:           Image.PreserveAspectFit
            smooth:             true
        }
    }
}
