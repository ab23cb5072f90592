import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A radio button with the screen tools' indicator size.
RadioButton {
    id:         control
    focusPolicy: Qt.ClickFocus

    property color textColor: _vntPal.text

    VntPalette { id: _vntPal; colorGroupEnabled: control.enabled }

    indicator: Rectangle {
        implicitWidth:  ScreenTools.radioButtonIndicatorSize
        implicitHeight: implicitWidth
        x:              control.leftPadding
        y:              parent.height / 2 - height / 2
        radius:         width / 2
        color:          "white"
        border.color:   _vntPal.text
        opacity:        control.enabled ? 1 : 0.5

        Rectangle {
            anchors.centerIn:   parent
            width:              2 * Math.floor(parent.width / 4) + 1
            height:             width
            radius:             width / 2
            color:              "black"
            visible:            control.checked
        }
    }

    contentItem: Text {
        leftPadding:        control.indicator.width + control.spacing
        verticalAlignment:  Text.AlignVCenter
        text:               control.text
        textFormat:         Text.PlainText
        font.pointSize:     ScreenTools.defaultFontPointSize
        font.family:        ScreenTools.normalFontFamily
        color:              control.textColor
        opacity:            control.enabled ? 1 : 0.5
    }
}
