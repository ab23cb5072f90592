import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A small compass dial of the vehicle summary: a ring marked north and a
// needle that points at heading (degrees) while the heading is valid.
Rectangle {
    id:             _dial
    width:          ScreenTools.defaultFontPixelHeight * 5
    height:         width
    radius:         width / 2
    color:          "transparent"
    border.width:   1
    border.color:   _vntPal.text

    property real heading:      0
    property bool headingValid: false

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    VntLabel {
        anchors.horizontalCenter:   parent.horizontalCenter
        anchors.top:                parent.top
        text:                       "N"
        font.pointSize:             ScreenTools.smallFontPointSize
    }
    Rectangle {
        anchors.centerIn:   parent
        width:              2
        height:             parent.height * 0.7
        color:              _vntPal.colorRed
        visible:            _dial.headingValid
        rotation:           _dial.heading
    }
}
