import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.ScreenTools 1.0

// The editor of the mission settings item at the head of every mission: the
// planned home's altitude, the vehicle the plan is made for, and the
// mission-wide speed and camera settings.
ColumnLayout {
    id:         root
    objectName: "missionSettingsEditor"
    spacing:    ScreenTools.defaultFontPixelHeight / 4

    property var missionItem
    property var map

    readonly property var _controllerVehicle: missionItem && missionItem.masterController ? missionItem.masterController.controllerVehicle : null

    VntLabel {
        text:               qsTr("Planned Home Position")
        font.bold:          true
        Layout.fillWidth:   true
    }

    PlanFactField {
        fact:               root.missionItem ? root.missionItem.plannedHomePositionAltitude : null
        label:              qsTr("Altitude")
        Layout.fillWidth:   true
    }

    VntLabel {
        text:               qsTr("Actual position set by vehicle at flight time.")
        wrapMode:           Text.WordWrap
        font.pointSize:     ScreenTools.smallFontPointSize
        Layout.fillWidth:   true
    }

    VntLabel {
        text: root._controllerVehicle
              ? qsTr("Planned for: %1 %2").arg(root._controllerVehicle.firmwareTypeString !== undefined ? root._controllerVehicle.firmwareTypeString : "")
                                          .arg(root._controllerVehicle.vehicleTypeString !== undefined ? root._controllerVehicle.vehicleTypeString : "")
              : ""
        visible:            text !== ""
        wrapMode:           Text.WordWrap
        Layout.fillWidth:   true
    }

    SpeedSectionEditor {
        section:            root.missionItem ? root.missionItem.speedSection : null
        Layout.fillWidth:   true
    }

    CameraSectionEditor {
        section:            root.missionItem ? root.missionItem.cameraSection : null
        Layout.fillWidth:   true
    }
}
