import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A top view for the mounting offsets: the axes named at the four sides and
// labelled marks at their offsets (cm; X forward, Y left, ±500 at the edges).
Rectangle {
    id: _root
    implicitWidth:  ScreenTools.defaultFontPixelHeight * 16
    implicitHeight: implicitWidth
    color:          "transparent"
    border.color:   _pal.text

    property string frontText: ""
    property string backText:  ""
    property string leftText:  ""
    property string rightText: ""
    property var    marks: []

    VntPalette { id: _pal }

    Rectangle { x: parent.width / 2; width: 1; height: parent.height; color: _pal.colorGrey }
    Rectangle { y: parent.height / 2; height: 1; width: parent.width; color: _pal.colorGrey }
    VntLabel { text: _root.frontText; anchors.top: parent.top; anchors.horizontalCenter: parent.horizontalCenter }
    VntLabel { text: _root.backText; anchors.bottom: parent.bottom; anchors.horizontalCenter: parent.horizontalCenter }
    VntLabel { text: _root.leftText; anchors.left: parent.left; anchors.verticalCenter: parent.verticalCenter }
    VntLabel { text: _root.rightText; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter }
    Repeater {
        model: _root.marks
        Item {
            // X forward is up, Y left is left.
            x: _root.width / 2 - (modelData.y / 500) * (_root.width / 2)
            y: _root.height / 2 - (modelData.x / 500) * (_root.height / 2)
            Rectangle { width: 8; height: 8; radius: 4; x: -4; y: -4; color: _pal.colorOrange }
            VntLabel { text: modelData.label; x: 6; y: -height }
        }
    }
}
