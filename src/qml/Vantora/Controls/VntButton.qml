import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The station's push button. Colours come from the palette, or from the
// button's own colour properties while specifyColor is set.
Button {
    id:             control
    hoverEnabled:   !ScreenTools.isMobile
    topPadding:     _verticalPadding
    bottomPadding:  _verticalPadding
    leftPadding:    _horizontalPadding
    rightPadding:   _horizontalPadding
    focusPolicy:    Qt.ClickFocus
    implicitWidth:  Math.max(ScreenTools.implicitButtonWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(ScreenTools.implicitButtonHeight, implicitContentHeight + topPadding + bottomPadding)

    property bool   primary:             false
    property bool   specifyColor:        false
    property color  backgroundColor:     "#626270"
    property color  textColor:           "#ffffff"
    property color  primaryButton:       "#8cb3be"
    property color  primaryButtonText:   "#000000"
    property color  buttonHighlight:     "#fff291"
    property color  buttonHighlightText: "#000000"
    property color  borderColor:         vntPal.buttonText
    property real   borderWidth:         1
    property real   backGroundOpacity:   1
    property real   pointSize:           ScreenTools.defaultFontPointSize
    property bool   showBorder:          vntPal.globalTheme === VntPalette.Light
    property bool   iconLeft:            false
    property real   backRadius:          0
    property real   heightFactor:        0.5
    property string iconSource:          ""

    readonly property bool _highlighted:       pressed || hovered || checked
    readonly property real _horizontalPadding: ScreenTools.defaultFontPixelWidth
    readonly property real _verticalPadding:   Math.round(ScreenTools.defaultFontPixelHeight * heightFactor)

    readonly property color _backgroundColor: specifyColor
        ? (_highlighted ? buttonHighlight : (primary ? primaryButton : backgroundColor))
        : (_highlighted ? vntPal.buttonHighlight : (primary ? vntPal.primaryButton : vntPal.button))
    readonly property color _textColor: specifyColor
        ? (_highlighted ? buttonHighlightText : (primary ? primaryButtonText : textColor))
        : (_highlighted ? vntPal.buttonHighlightText : (primary ? vntPal.primaryButtonText : vntPal.buttonText))

    VntPalette { id: vntPal; colorGroupEnabled: control.enabled }

    background: Rectangle {
        radius:         control.backRadius
        opacity:        control.backGroundOpacity
        color:          control._backgroundColor
        border.width:   control.showBorder ? control.borderWidth : 0
        border.color:   control.borderColor
    }

    contentItem: Item {
        implicitWidth:  _text.implicitWidth + (_icon.visible ? _icon.width + ScreenTools.defaultFontPixelWidth : 0)
        implicitHeight: _text.implicitHeight

        Image {
            id:                     _icon
            height:                 _text.height
            width:                  height
            fillMode:               Image.PreserveAspectFit
            smooth:                 true
            source:                 control.iconSource
            visible:                control.iconSource !== ""
            anchors.verticalCenter: parent.verticalCenter
            x:                      control.iconLeft ? 0 : parent.width - width
        }

        Text {
            id:                     _text
            anchors.centerIn:       parent
            text:                   control.text
            textFormat:             Text.PlainText
            font.pointSize:         control.pointSize
            font.family:            ScreenTools.normalFontFamily
            color:                  control._textColor
            antialiasing:           true
        }
    }
}
