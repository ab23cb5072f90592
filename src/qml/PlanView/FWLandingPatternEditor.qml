import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.ScreenTools 1.0

// The fixed-wing landing pattern's editor. Until the landing point is placed
// it only asks for a click on the map (the map visual takes the click).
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

        ColumnLayout {
            visible:            root.missionItem ? root.missionItem.landingCoordSet : false
            Layout.fillWidth:   true

            LandingPatternEditorBody {
                missionItem:        root.missionItem
                Layout.fillWidth:   true
            }
            SectionHeader {
                text:               qsTr("Glide slope")
                Layout.fillWidth:   true
            }
            VntRadioButton {
                text:       qsTr("Set glide slope")
                checked:    root.missionItem ? !root.missionItem.valueSetIsDistance.value : false
                onClicked:  root.missionItem.valueSetIsDistance.value = false
            }
            VntRadioButton {
                text:       qsTr("Set landing distance")
                checked:    root.missionItem ? root.missionItem.valueSetIsDistance.value : false
                onClicked:  root.missionItem.valueSetIsDistance.value = true
            }
            FactTextFieldGrid {
                Layout.fillWidth:   true
                factList:           root.missionItem ? [ root.missionItem.glideSlope ] : []
                factLabels:         [ qsTr("Glide slope") ]
            }
        }
    }
}
