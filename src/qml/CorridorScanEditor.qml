import QtQuick          2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts  1.12

// Settings of a corridor scan: the strip's width, the camera's distance and
// spacings, turnarounds, terrain following and the entry point.
ColumnLayout {
    id: root

    // The CorridorScanComplexItem edited.
    property var missionItem: null

    readonly property var _camera: missionItem ? missionItem.cameraCalc : null

    spacing: 4

    Label {
        text:               qsTr("Corridor Scan")
        font.bold:          true
    }

    Label {
        Layout.fillWidth:   true
        visible:            missionItem !== null && missionItem.readyForSaveState !== 0
        wrapMode:           Text.WordWrap
        text:               missionItem && missionItem.followTerrain && missionItem.readyForSaveState === 1
                            ? qsTr("Waiting for terrain data: %1 of %2").arg(missionItem.terrainPathDataRecievedCount).arg(missionItem.followTerrainQueryCount())
                            : qsTr("Draw the centre line of the corridor on the map.")
    }

    GridLayout {
        columns:            2
        Layout.fillWidth:   true

        Label { text: qsTr("Width") }
        TextField {
            text:           missionItem ? missionItem.corridorWidth.valueString : ""
            enabled:        missionItem !== null
            onEditingFinished: if (missionItem) missionItem.corridorWidth.value = text
        }

        Label { text: qsTr("Altitude") }
        TextField {
            text:           _camera ? _camera.distanceToSurface.valueString : ""
            enabled:        _camera !== null
            onEditingFinished: if (_camera) _camera.distanceToSurface.value = text
        }

        Label { text: qsTr("Trigger Distance") }
        Label { text: _camera ? _camera.adjustedFootprintFrontal.valueString : "" }

        Label { text: qsTr("Spacing") }
        Label { text: _camera ? _camera.adjustedFootprintSide.valueString : "" }

        Label { text: qsTr("Turnaround dist") }
        TextField {
            text:           missionItem ? missionItem.turnAroundDistance.valueString : ""
            enabled:        missionItem !== null
            onEditingFinished: if (missionItem) missionItem.turnAroundDistance.value = text
        }

        Label { text: qsTr("Photo count") }
        Label { text: missionItem ? missionItem.cameraShots : "" }

        Label { text: qsTr("Photo interval") }
        Label { text: missionItem ? qsTr("%1 secs").arg(missionItem.timeBetweenShots.toFixed(1)) : "" }
    }

    CheckBox {
        text:               qsTr("Take images in turnarounds")
        checked:            missionItem ? missionItem.cameraTriggerInTurnAround.value : false
        enabled:            missionItem !== null
        onClicked:          if (missionItem) missionItem.cameraTriggerInTurnAround.value = checked
    }

    CheckBox {
        text:               qsTr("Vehicle follows terrain")
        checked:            missionItem ? missionItem.followTerrain : false
        enabled:            missionItem !== null
        onClicked:          if (missionItem) missionItem.followTerrain = checked
    }

    GridLayout {
        columns:            2
        visible:            missionItem !== null && missionItem.followTerrain

        Label { text: qsTr("Tolerance") }
        TextField {
            text:           missionItem ? missionItem.terrainAdjustTolerance.valueString : ""
            onEditingFinished: if (missionItem) missionItem.terrainAdjustTolerance.value = text
        }

        Label { text: qsTr("Max Climb Rate") }
        TextField {
            text:           missionItem ? missionItem.terrainAdjustMaxClimbRate.valueString : ""
            onEditingFinished: if (missionItem) missionItem.terrainAdjustMaxClimbRate.value = text
        }

        Label { text: qsTr("Max Descent Rate") }
        TextField {
            text:           missionItem ? missionItem.terrainAdjustMaxDescentRate.valueString : ""
            onEditingFinished: if (missionItem) missionItem.terrainAdjustMaxDescentRate.value = text
        }
    }

    Button {
        text:               qsTr("Rotate Entry Point")
        enabled:            missionItem !== null
        onClicked:          missionItem.rotateEntryPoint()
    }
}
