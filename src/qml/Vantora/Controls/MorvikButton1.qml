import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.ScreenTools 1.0

// The vendor's flat button: a plain face with optional border lines and a
// highlight overlay while pressed, hovered or checked.
Button {
    id:             control
    hoverEnabled:   !ScreenTools.isMobile
    implicitWidth:  _text.implicitWidth + ScreenTools.defaultFontPixelWidth
    implicitHeight: _text.implicitHeight + ScreenTools.defaultFontPixelHeight

    property real  _backGroundRadius:       0
    property real  _backGroundopacity:      1
    property color _backGroundColor:        "white"
    property real  _backGroundBorderWidth:  0
    property color _backGroundBorderColor:  "transparent"
    property color _highLightColor:         "grey"
    property bool  _bottomLineShow:         false

    property alias _topLineVisible:     _topLine.visible
    property alias _bottomLineVisible:  _bottomLine.visible
    property alias _leftLineVisible:    _leftLine.visible
    property alias _rightLineVisible:   _rightLine.visible
    property alias _textPointSize:      _text.font.pointSize
    property alias _textBold:           _text.font.bold
    property alias _textColor:          _text.color

    readonly property bool _highlighted: pressed || hovered || checked

    background: Rectangle {
        radius:         control._backGroundRadius
        opacity:        control._backGroundopacity
        color:          control._backGroundColor
        border.width:   control._backGroundBorderWidth
        border.color:   control._backGroundBorderColor

        Rectangle {
            anchors.fill:   parent
            radius:         parent.radius
            color:          control._highLightColor
            opacity:        0.5
            visible:        control._highlighted
        }
        Rectangle { id: _topLine;    anchors.top: parent.top;       width: parent.width; height: 1; color: "grey"; visible: false }
        Rectangle { id: _bottomLine; anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "grey"; visible: control._bottomLineShow }
        Rectangle { id: _leftLine;   anchors.left: parent.left;     width: 1; height: parent.height; color: "grey"; visible: false }
        Rectangle { id: _rightLine;  anchors.right: parent.right;   width: 1; height: parent.height; color: "grey"; visible: false }
    }

    contentItem: Text {
        id:                     _text
        text:                   control.text
        textFormat:             Text.PlainText
        font.pointSize:         ScreenTools.defaultFontPointSize
        font.family:            ScreenTools.normalFontFamily
        color:                  "black"
        horizontalAlignment:    Text.AlignHCenter
        verticalAlignment:      Text.AlignVCenter
    }
}
