import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.ScreenTools 1.0

// The camera section of a plan item: the camera action with its interval,
// the gimbal angles and the camera mode, each sent only when chosen.
ColumnLayout {
    id: root

    property var section

    visible: section !== null && section !== undefined && section.available

    SectionHeader {
        id:                 _header
        text:               qsTr("Camera")
        Layout.fillWidth:   true
    }

    ColumnLayout {
        visible:            _header.checked
        Layout.fillWidth:   true

        PlanFactField {
            fact:               root.section ? root.section.cameraAction : null
            label:              qsTr("Action")
            Layout.fillWidth:   true
        }
        PlanFactField {
            fact:               root.section ? root.section.cameraPhotoIntervalTime : null
            label:              qsTr("Interval")
            visible:            root.section && root.section.cameraAction.rawValue === 1
            Layout.fillWidth:   true
        }
        PlanFactField {
            fact:               root.section ? root.section.cameraPhotoIntervalDistance : null
            label:              qsTr("Distance")
            visible:            root.section && root.section.cameraAction.rawValue === 2
            Layout.fillWidth:   true
        }

        VntCheckBox {
            objectName: "specifyGimbal"
            text:       qsTr("Gimbal")
            checked:    root.section ? root.section.specifyGimbal : false
            onClicked:  root.section.specifyGimbal = checked
        }
        PlanFactField {
            fact:               root.section ? root.section.gimbalPitch : null
            label:              qsTr("Pitch")
            enabled:            root.section ? root.section.specifyGimbal : false
            Layout.fillWidth:   true
        }
        PlanFactField {
            fact:               root.section ? root.section.gimbalYaw : null
            label:              qsTr("Yaw")
            enabled:            root.section ? root.section.specifyGimbal : false
            Layout.fillWidth:   true
        }

        VntCheckBox {
            text:       qsTr("Camera mode")
            visible:    root.section ? root.section.cameraModeSupported : false
            checked:    root.section ? root.section.specifyCameraMode : false
            onClicked:  root.section.specifyCameraMode = checked
        }
        PlanFactField {
            fact:               root.section ? root.section.cameraMode : null
            label:              qsTr("Mode")
            visible:            root.section ? root.section.cameraModeSupported : false
            enabled:            root.section ? root.section.specifyCameraMode : false
            Layout.fillWidth:   true
        }
    }
}
