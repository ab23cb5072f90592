import QtQuick          2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts  1.12

// Settings of a structure scan: the camera's distance to the walls and the
// footprints it gives, the structure's height, the layers and the entrance.
ColumnLayout {
    id: root

    // The StructureScanComplexItem edited.
    property var missionItem: null

    readonly property var _camera: missionItem ? missionItem.cameraCalc : null

    spacing: 4

    Label {
        text:               qsTr("Structure Scan")
        font.bold:          true
    }

    Label {
        Layout.fillWidth:   true
        visible:            missionItem !== null && missionItem.readyForSaveState !== 0
        wrapMode:           Text.WordWrap
        text:               qsTr("Draw the outline of the structure on the map.")
    }

    GridLayout {
        columns:            2
        Layout.fillWidth:   true

        Label { text: qsTr("Distance to structure") }
        TextField {
            objectName:     "distanceField"
            text:           _camera ? _camera.distanceToSurface.valueString : ""
            enabled:        _camera !== null
            onEditingFinished: if (_camera) _camera.distanceToSurface.value = text
        }

        Label { text: qsTr("Layer Height") }
        Label { text: _camera ? _camera.adjustedFootprintFrontal.valueString : "" }

        Label { text: qsTr("Trigger Distance") }
        Label { text: _camera ? _camera.adjustedFootprintSide.valueString : "" }

        Label { text: qsTr("Structure height") }
        TextField {
            text:           missionItem ? missionItem.structureHeight.valueString : ""
            enabled:        missionItem !== null
            onEditingFinished: if (missionItem) missionItem.structureHeight.value = text
        }

        Label { text: qsTr("Scan bottom alt") }
        TextField {
            text:           missionItem ? missionItem.scanBottomAlt.valueString : ""
            enabled:        missionItem !== null
            onEditingFinished: if (missionItem) missionItem.scanBottomAlt.value = text
        }

        Label { text: qsTr("Entrance/Exit alt") }
        TextField {
            text:           missionItem ? missionItem.entranceAlt.valueString : ""
            enabled:        missionItem !== null
            onEditingFinished: if (missionItem) missionItem.entranceAlt.value = text
        }

        Label { text: qsTr("Gimbal pitch") }
        TextField {
            text:           missionItem ? missionItem.gimbalPitch.valueString : ""
            enabled:        _camera !== null && _camera.isManualCamera
            onEditingFinished: if (missionItem) missionItem.gimbalPitch.value = text
        }

        Label { text: qsTr("Layers") }
        Label { text: missionItem ? missionItem.layers.valueString : "" }

        Label { text: qsTr("Top layer alt") }
        Label { text: missionItem ? missionItem.topFlightAlt.toFixed(1) : "" }

        Label { text: qsTr("Bottom layer alt") }
        Label { text: missionItem ? missionItem.bottomFlightAlt.toFixed(1) : "" }

        Label { text: qsTr("Photo count") }
        Label { text: missionItem ? missionItem.cameraShots : "" }

        Label { text: qsTr("Photo interval") }
        Label { text: missionItem ? qsTr("%1 secs").arg(missionItem.timeBetweenShots.toFixed(1)) : "" }
    }

    CheckBox {
        text:               qsTr("Start scan from top")
        checked:            missionItem ? missionItem.startFromTop.value : false
        enabled:            missionItem !== null
        onClicked:          if (missionItem) missionItem.startFromTop.value = checked
    }

    Button {
        text:               qsTr("Rotate Entry Point")
        enabled:            missionItem !== null
        onClicked:          missionItem.rotateEntryPoint()
    }
}
