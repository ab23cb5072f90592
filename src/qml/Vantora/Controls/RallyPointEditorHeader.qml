import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.ScreenTools 1.0

// The heading of the rally point editor in the plan view.
VntFlickable {
    id:             root
    height:         _column.height
    contentHeight:  _column.height

    property var controller

    ColumnLayout {
        id:     _column
        width:  root.width

        SectionHeader {
            text:               qsTr("Rally Points")
            Layout.fillWidth:   true
        }
        VntLabel {
            text:               qsTr("Rally Points provide alternate landing points when performing a Return to Launch (RTL).")
            wrapMode:           Text.WordWrap
            font.pointSize:     ScreenTools.smallFontPointSize
            Layout.fillWidth:   true
        }
    }
}
