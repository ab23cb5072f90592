import QtQuick 2.15

import Vantora.ScreenTools 1.0

// A button with a red dot at its right while its indicator is not green
// (a setup page that is not complete).
VntButton {
    id: control

    property bool indicatorGreen: false

    Rectangle {
        anchors.right:          parent.right
        anchors.rightMargin:    ScreenTools.defaultFontPixelWidth / 3
        anchors.verticalCenter: parent.verticalCenter
        width:                  radius * 2
        height:                 width
        radius:                 (ScreenTools.defaultFontPixelHeight * 0.75) / 2
        color:                  "red"
        visible:                control.enabled && !control.indicatorGreen
    }
}
