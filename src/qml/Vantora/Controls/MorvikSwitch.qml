import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.ScreenTools 1.0

// The vendor's on/off switch: a wide rounded groove, blue-green while checked.
Switch {
    id: control

    property real  borderWidthForUnchecked: 0
    property color borderColorForUnchecked: "transparent"
    property color indicatorColor:          "white"

    indicator: Rectangle {
        implicitWidth:  ScreenTools.defaultFontPixelWidth * 8
        implicitHeight: ScreenTools.defaultFontPixelHeight * 2
        x:              control.leftPadding
        y:              parent.height / 2 - height / 2
        radius:         height / 2
        color:          control.checked ? "#45d95f" : "lightgrey"
        border.width:   control.checked ? 1.4 : control.borderWidthForUnchecked
        border.color:   control.checked ? "#45d95f" : control.borderColorForUnchecked

        Rectangle {
            x:              control.checked ? parent.width - width - ScreenTools.defaultFontPixelWidth / 2 : ScreenTools.defaultFontPixelWidth / 2
            anchors.verticalCenter: parent.verticalCenter
            width:          parent.height * 0.8
            height:         width
            radius:         width / 2
            color:          control.indicatorColor
            Behavior on x { NumberAnimation { duration: 100 } }
        }
    }

    contentItem: VntLabel {
        text:               control.text
        leftPadding:        control.indicator.width + control.spacing
        verticalAlignment:  Text.AlignVCenter
    }
}
