import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A button of the main tool bar: an icon and an optional text. Checked shows
// the highlight colours; checking clears checkable, so a checked view button
// stays checked until another takes over.
Button {
    id:             control
    height:         ScreenTools.defaultFontPixelHeight * 3
    leftPadding:    _margin
    rightPadding:   _margin
    checkable:      false
    hoverEnabled:   !ScreenTools.isMobile

    property bool logo: false

    readonly property real _margin:      ScreenTools.defaultFontPixelWidth / 2
    readonly property bool _highlighted: checked || pressed || (hovered && !logo)

    onCheckedChanged: checkable = false

    VntPalette { id: vntPal; colorGroupEnabled: control.enabled }

    background: Rectangle {
        color: control._highlighted ? vntPal.buttonHighlight : "transparent"
    }

    contentItem: Row {
        spacing: ScreenTools.defaultFontPixelWidth / 2

        Image {
            id:                     _icon
            height:                 ScreenTools.defaultFontPixelHeight * 2
            width:                  height
            sourceSize.height:      height
            fillMode:               Image.PreserveAspectFit
            source:                 control.icon.source
            visible:                source != ""
            anchors.verticalCenter: parent.verticalCenter
        }

        Text {
            text:                   control.text
            textFormat:             Text.PlainText
            font.pointSize:         ScreenTools.defaultFontPointSize
            font.family:            ScreenTools.normalFontFamily
            color:                  control._highlighted ? vntPal.buttonHighlightText : vntPal.buttonText
            visible:                text !== ""
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
