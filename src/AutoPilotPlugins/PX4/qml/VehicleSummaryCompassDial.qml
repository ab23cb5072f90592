import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A small compass dial of the vehicle summary: a fixed ring marked north and
// a needle that turns to heading (degrees) while the heading is valid. The
// needle has one red head (towards the heading) and a short grey tail, so it
// reads one way only.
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

    Item {
        id:                 _needle
        objectName:         "compassNeedle"
        anchors.fill:       parent
        visible:            _dial.headingValid
        rotation:           _dial.heading

        Rectangle {
            objectName:                 "needleHead"
            anchors.horizontalCenter:   parent.horizontalCenter
            anchors.bottom:             parent.verticalCenter
            width:                      Math.max(3, _dial.width * 0.06)
            height:                     _dial.height * 0.38
            radius:                     width / 2
            color:                      _vntPal.colorRed
        }
        Rectangle {
            anchors.horizontalCenter:   parent.horizontalCenter
            anchors.top:                parent.verticalCenter
            width:                      Math.max(3, _dial.width * 0.06)
            height:                     _dial.height * 0.18
            radius:                     width / 2
            color:                      _vntPal.colorGrey
        }
        Rectangle {
            anchors.centerIn:   parent
            width:              Math.max(5, _dial.width * 0.1)
            height:             width
            radius:             width / 2
            color:              _vntPal.text
        }
    }
}
