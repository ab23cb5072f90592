import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A check box with the screen tools' indicator size; a partly checked state
// shows the check at half opacity.
CheckBox {
    id:         control
    spacing:    ScreenTools.defaultFontPixelWidth / 4
    focusPolicy: Qt.ClickFocus

    property color textColor:         _vntPal.text
    property bool  textBold:          false
    property real  textFontPointSize: ScreenTools.defaultFontPointSize

    VntPalette { id: _vntPal; colorGroupEnabled: control.enabled }

    indicator: Rectangle {
        implicitWidth:  ScreenTools.checkBoxIndicatorSize
        implicitHeight: implicitWidth
        x:              control.leftPadding
        y:              parent.height / 2 - height / 2
        color:          control.enabled ? "white" : _vntPal.text
        border.color:   _vntPal.text
        border.width:   1

        VntColoredImage {
            anchors.fill:       parent
            anchors.margins:    1
            source:             "/qmlimages/checkbox-check.svg"
            sourceSize.height:  height
            color:              "black"
            visible:            control.checkState !== Qt.Unchecked
            opacity:            control.checkState === Qt.PartiallyChecked ? 0.5 : 1
        }
    }

    contentItem: Text {
        leftPadding:        control.indicator.width + control.spacing
        verticalAlignment:  Text.AlignVCenter
        text:               control.text
        textFormat:         Text.PlainText
        font.pointSize:     control.textFontPointSize
        font.bold:          control.textBold
        font.family:        ScreenTools.normalFontFamily
        color:              control.textColor
    }
}
