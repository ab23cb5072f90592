import QtQuick 2.15

import Vantora.ScreenTools 1.0

// The marker of one waypoint (or the take-off point) on the map: a numbered
// circle, and under it the names of the waypoint's actions.
Rectangle {
    id: root

    property string label
    property string actionsText
    property bool   selected:   false
    property bool   current:    false
    property color  fillColor:  "#1ca2fb"

    signal clicked()
    signal pressAndHold()

    height:         ScreenTools.defaultFontPixelHeight * 1.6
    width:          Math.max(height, _number.implicitWidth + height / 2)
    radius:         height / 2
    color:          current ? "#22c55e" : (selected ? "#f59e0b" : fillColor)
    border.color:   "white"
    border.width:   selected ? 2 : 1

    Text {
        id:                 _number
        objectName:         "waypointNumber"
        anchors.centerIn:   parent
        text:               root.label
        color:              "white"
        font.bold:          true
        font.pointSize:     ScreenTools.smallFontPointSize
    }

    MorvikMapText {
        objectName:                 "waypointActions"
        anchors.top:                parent.bottom
        anchors.horizontalCenter:   parent.horizontalCenter
        text:                       root.actionsText
        font.pointSize:             ScreenTools.smallFontPointSize
    }

    MouseArea {
        anchors.fill:       parent
        acceptedButtons:    Qt.LeftButton | Qt.RightButton
        onClicked:          root.clicked()
        onPressAndHold:     root.pressAndHold()
    }
}
