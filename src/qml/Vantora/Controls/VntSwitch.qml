import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// An on/off switch; the groove is green while checked and enabled.
Switch {
    id: control

    VntPalette { id: _vntPal; colorGroupEnabled: control.enabled }

    indicator: Rectangle {
        implicitWidth:  ScreenTools.defaultFontPixelWidth * 6
        implicitHeight: ScreenTools.defaultFontPixelHeight
        x:              control.leftPadding
        y:              parent.height / 2 - height / 2
        radius:         height / 2
        color:          control.checked && control.enabled ? _vntPal.colorGreen : _vntPal.colorGrey

        Rectangle {
            x:              control.checked ? parent.width - width : 0
            width:          parent.height
            height:         parent.height
            radius:         height / 2
            color:          _vntPal.button
            border.color:   _vntPal.buttonText
        }
    }

    contentItem: VntLabel {
        text:               control.text
        leftPadding:        control.indicator.width + control.spacing
        verticalAlignment:  Text.AlignVCenter
    }
}
