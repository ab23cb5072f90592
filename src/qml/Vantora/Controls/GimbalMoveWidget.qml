import QtQuick 2.15

import Vantora.ScreenTools 1.0

// A round pad with four arrows and a centre button that steer a gimbal.
// Each button reports press, release and click; buttonReleased() follows any
// release. A press that ends without a release (the pad hidden or disabled
// under the finger, another item taking the mouse) reports a release too:
// whoever started a motion on the press stops it.
Item {
    id:             root
    implicitWidth:  ScreenTools.defaultFontPixelHeight * 8
    implicitHeight: implicitWidth

    signal topPressed()
    signal topReleased()
    signal topClicked()
    signal bottomPressed()
    signal bottomReleased()
    signal bottomClicked()
    signal leftPressed()
    signal leftReleased()
    signal leftClicked()
    signal rightPressed()
    signal rightReleased()
    signal rightClicked()
    signal centerPressed()
    signal centerReleased()
    signal centerClicked()
    signal buttonReleased()

    readonly property real _buttonSize: width / 3

    Rectangle {
        anchors.fill:   parent
        radius:         width / 2
        color:          "#3598d1"
        opacity:        0.8
    }

    Repeater {
        model: [
            { name: "top",    x: 1, y: 0, angle: 0 },
            { name: "bottom", x: 1, y: 2, angle: 180 },
            { name: "left",   x: 0, y: 1, angle: -90 },
            { name: "right",  x: 2, y: 1, angle: 90 },
            { name: "center", x: 1, y: 1, angle: 0 },
        ]

        Item {
            x:      modelData.x * root._buttonSize
            y:      modelData.y * root._buttonSize
            width:  root._buttonSize
            height: root._buttonSize

            Image {
                anchors.centerIn:   parent
                width:              parent.width * (_mouseArea.pressed ? 0.3 : 0.6)
                height:             width
                sourceSize.height:  parent.height
                rotation:           modelData.angle
                source:             modelData.name === "center" ? "qrc:/src/FlightDisplay/images/gimbalCenter.svg" : "/res/chevron-up.svg"
            }

            MouseArea {
                id:             _mouseArea
                anchors.fill:   parent
                onPressed:      root[modelData.name + "Pressed"]()
                onReleased: {
                    root[modelData.name + "Released"]()
                    root.buttonReleased()
                }
                onCanceled: {
                    root[modelData.name + "Released"]()
                    root.buttonReleased()
                }
                onClicked:      root[modelData.name + "Clicked"]()
            }
        }
    }
}
