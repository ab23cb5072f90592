import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A slider; with zeroCentered the filled bar runs from zero to the handle,
// with displayValue the handle shows the value.
Slider {
    id:             control
    implicitHeight: ScreenTools.defaultFontPixelHeight * 1.5
    implicitWidth:  ScreenTools.defaultFontPixelHeight * 4.5

    property bool zeroCentered: false
    property bool displayValue: false

    VntPalette { id: _vntPal; colorGroupEnabled: control.enabled }

    readonly property real _zeroPosition: (to - from) !== 0 ? Math.max(0, Math.min(1, (0 - from) / (to - from))) : 0
    readonly property real _barStart: zeroCentered ? Math.min(_zeroPosition, visualPosition) : 0
    readonly property real _barEnd:   zeroCentered ? Math.max(_zeroPosition, visualPosition) : visualPosition

    background: Rectangle {
        x:              control.leftPadding
        y:              control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth:  ScreenTools.defaultFontPixelHeight * 4.5
        implicitHeight: ScreenTools.defaultFontPixelHeight * 0.3
        width:          control.availableWidth
        height:         implicitHeight
        radius:         height / 2
        color:          _vntPal.button
        border.color:   _vntPal.buttonText

        Rectangle {
            x:      control._barStart * parent.width
            width:  (control._barEnd - control._barStart) * parent.width
            height: parent.height
            radius: height / 2
            color:  _vntPal.colorBlue
        }
    }

    handle: Rectangle {
        x:              control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y:              control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth:  Math.max(ScreenTools.defaultFontPixelHeight, _valueLabel.visible ? _valueLabel.contentWidth + 4 : 0)
        implicitHeight: ScreenTools.defaultFontPixelHeight
        radius:         height / 2
        color:          _vntPal.button
        border.color:   _vntPal.buttonText

        VntLabel {
            id:                 _valueLabel
            anchors.centerIn:   parent
            visible:            control.displayValue
            font.pointSize:     ScreenTools.smallFontPointSize
            color:              _vntPal.buttonText
            text:               control.value.toFixed(control.to <= 1 ? 1 : 0)
        }
    }
}
