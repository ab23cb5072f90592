import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A tab of a VntTabBar; the checked tab shows the highlight colours.
TabButton {
    id:         control
    padding:    6
    font.pointSize: ScreenTools.defaultFontPointSize
    font.family:    ScreenTools.normalFontFamily

    VntPalette { id: _vntPal; colorGroupEnabled: control.enabled }

    background: Rectangle {
        color: control.checked ? _vntPal.buttonHighlight : _vntPal.button
    }

    contentItem: Text {
        text:                   control.text
        textFormat:             Text.PlainText
        font:                   control.font
        horizontalAlignment:    Text.AlignHCenter
        verticalAlignment:      Text.AlignVCenter
        color:                  control.checked ? _vntPal.buttonHighlightText : _vntPal.buttonText
    }
}
