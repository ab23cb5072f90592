import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// The VTOL landing pattern's editor. Until the landing point is placed it
// only asks for a click on the map (the map visual takes the click).
Rectangle {
    id:             root
    width:          availableWidth
    height:         _column.height + ScreenTools.defaultFontPixelHeight
    color:          "transparent"

    property var  missionItem
    property real availableWidth: ScreenTools.defaultFontPixelWidth * 40

    ColumnLayout {
        id:         _column
        width:      root.width

        VntLabel {
            visible:            root.missionItem ? !root.missionItem.landingCoordSet : true
            text:               qsTr("Click in map to set landing point.")
            wrapMode:           Text.WordWrap
            Layout.fillWidth:   true
        }
        LandingPatternEditorBody {
            visible:            root.missionItem ? root.missionItem.landingCoordSet : false
            missionItem:        root.missionItem
            Layout.fillWidth:   true
        }
    }
}
