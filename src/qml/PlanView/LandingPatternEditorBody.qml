import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.ScreenTools 1.0

// The settings both landing patterns share: the approach, the loiter, the
// landing point and the capture stops. missionItem is a landing pattern item.
ColumnLayout {
    id:         root
    spacing:    ScreenTools.defaultFontPixelHeight / 2

    property var missionItem

    SectionHeader {
        text:               qsTr("Final approach")
        Layout.fillWidth:   true
    }
    FactTextFieldGrid {
        Layout.fillWidth:   true
        factList:           root.missionItem ? [ root.missionItem.finalApproachAltitude, root.missionItem.loiterRadius ] : []
        factLabels:         [ qsTr("Altitude"), qsTr("Loiter radius") ]
    }
    VntCheckBox {
        text:       qsTr("Use loiter to altitude")
        checked:    root.missionItem ? root.missionItem.useLoiterToAlt.value : false
        onClicked:  root.missionItem.useLoiterToAlt.value = checked
    }
    VntCheckBox {
        text:       qsTr("Loiter clockwise")
        checked:    root.missionItem ? root.missionItem.loiterClockwise.value : false
        onClicked:  root.missionItem.loiterClockwise.value = checked
    }

    SectionHeader {
        text:               qsTr("Landing point")
        Layout.fillWidth:   true
    }
    FactTextFieldGrid {
        Layout.fillWidth:   true
        factList:           root.missionItem ? [ root.missionItem.landingHeading, root.missionItem.landingAltitude, root.missionItem.landingDistance ] : []
        factLabels:         [ qsTr("Heading"), qsTr("Altitude"), qsTr("Landing distance") ]
    }
    VntButton {
        text:       qsTr("Set to takeoff heading")
        onClicked:  root.missionItem.setLandingHeadingToTakeoffHeading()
    }
    VntCheckBox {
        text:       qsTr("Altitudes relative to home")
        checked:    root.missionItem ? root.missionItem.altitudesAreRelative : true
        onClicked:  root.missionItem.altitudesAreRelative = checked
    }
    VntCheckBox {
        text:       qsTr("Stop taking photos")
        checked:    root.missionItem ? root.missionItem.stopTakingPhotos.value : false
        onClicked:  root.missionItem.stopTakingPhotos.value = checked
    }
    VntCheckBox {
        text:       qsTr("Stop taking video")
        checked:    root.missionItem ? root.missionItem.stopTakingVideo.value : false
        onClicked:  root.missionItem.stopTakingVideo.value = checked
    }
}
