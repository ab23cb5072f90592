import QtQuick 2.15

import Vantora.ScreenTools 1.0

// A text laid over the map, drawn once: light on a dark plate, readable on
// imagery and on a bare map alike. (An outlined text draws its strokes again
// in the outline colour, offset by a pixel each way: at the map's small
// sizes on a light map that reads as the text drawn twice.)
Rectangle {
    id: root

    property alias text:        _text.text
    property alias textColor:   _text.color
    property alias font:        _text.font

    implicitWidth:  _text.implicitWidth + ScreenTools.defaultFontPixelWidth
    implicitHeight: _text.implicitHeight + 2
    width:          implicitWidth
    height:         implicitHeight
    radius:         3
    color:          "#b0000000"
    visible:        _text.text !== ""

    Text {
        id:                 _text
        objectName:         root.objectName !== "" ? root.objectName + "Text" : ""
        anchors.centerIn:   parent
        color:              "white"
    }

    // A label over the map takes the clicks made on it: the map below would
    // add a waypoint or pick a point there (a wheel turn still zooms).
    MouseArea { anchors.fill: parent }
}
