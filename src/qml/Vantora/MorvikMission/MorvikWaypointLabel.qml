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
    // A right click asks for the marker's menu (menuRequested) instead of
    // being a click.
    property bool   rightClickMenu: false

    signal clicked()
    signal pressAndHold()
    signal menuRequested()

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
        onClicked: {
            if (root.rightClickMenu && mouse.button === Qt.RightButton) {
                root.menuRequested()
            } else {
                root.clicked()
            }
        }
        onPressAndHold:     root.pressAndHold()
    }
}
