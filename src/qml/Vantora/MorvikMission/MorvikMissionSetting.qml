import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0
import Vantora.MorvikMissionController 1.0

import "MorvikMissionText.js" as MissionText

// The settings of a mapping-area mission: its summary, the camera, the
// flight, the entry, the radar calibration, the finish and the vertices of
// the area. Every edit goes straight to the mission, which recomputes its
// survey and marks itself not saved.
Flickable {
    id: root

    property var mission
    property var controller: Vantora.morvikMissionController

    readonly property var _camera: controller && mission && controller.cameras
                                   && mission.currentCameraIndex >= 0 && mission.currentCameraIndex < controller.cameras.count
                                   ? controller.cameras.get(mission.currentCameraIndex) : null

    contentHeight:  _column.height
    clip:           true
    flickableDirection: Flickable.VerticalFlick

    // A field that takes the focus by Tab comes wholly into view.
    MorvikFocusReveal {
        flickable:  root
        content:    _column
    }

    ColumnLayout {
        id:     _column
        width:  root.width
        spacing: ScreenTools.defaultFontPixelHeight / 4

        MorvikSectionTitle { text: qsTr("Mission type") + ": " + qsTr("Plane area") }
        MorvikSummaryRow { label: qsTr("Flight time");       value: root.mission ? root.mission.flightTime : "" }
        MorvikSummaryRow { label: qsTr("Flight distance");   value: root.mission ? MissionText.distanceText(root.mission.flightDistanceSum) : "" }
        MorvikSummaryRow { label: qsTr("WayPoint count");    value: root.mission ? root.mission.wayPointCount : "" }
        MorvikSummaryRow { label: qsTr("Trigger distance");  value: root.mission ? root.mission.triggerDistance.toFixed(1) + qsTr(" m") : "" }
        MorvikSummaryRow { label: qsTr("Flight area");       value: root.mission ? MissionText.areaText(root.mission.flightArea) : "" }
        MorvikSummaryRow { label: qsTr("Route spacing");     value: root.mission ? root.mission.pathDistance.toFixed(1) + qsTr(" m") : "" }
        MorvikSummaryRow { label: qsTr("Photo count");       value: root.mission ? root.mission.photoCountEstimate : "" }

        // Camera
        MorvikSectionTitle { text: qsTr("Camera type") }
        VntComboBox {
            objectName:         "mappingCameraCombo"
            Layout.fillWidth:   true
            model:              root.controller ? root.controller.cameraBrandList : []
            currentIndex:       root.mission ? root.mission.currentCameraIndex : -1
            onActivated:        root.mission.currentCameraIndex = index
        }
        RowLayout {
            VntButton {
                objectName: "mappingCustomizeCamera"
                text:       qsTr("Customize camera")
                onClicked:  _addCameraPopup.open()
            }
            VntButton {
                objectName: "mappingDeleteCamera"
                text:       qsTr("Delete")
                enabled:    root._camera !== null && root._camera.isCustomized
                onClicked:  root.mission.deleteCamera()
            }
        }
        MorvikSummaryRow { label: qsTr("Resolution: ");     value: root._camera ? root._camera.imageWidth + " x " + root._camera.imageHeight : "" }
        MorvikSummaryRow { label: qsTr("Size: ");           value: root._camera ? root._camera.sensorWidth + " x " + root._camera.sensorHeight + " mm" : "" }
        MorvikSummaryRow { label: qsTr("Focal length: ");   value: root._camera ? root._camera.focalLength + " mm" : "" }
        MorvikSummaryRow { label: qsTr("Trigger interval: "); value: root._camera ? root._camera.minTriggerInterval + qsTr(" SEC") : "" }

        RowLayout {
            VntLabel { text: qsTr("Camera orientation"); Layout.fillWidth: true }
            VntComboBox {
                objectName:     "mappingOrientationCombo"
                model:          [qsTr("Landscape"), qsTr("Portrait")]
                currentIndex:   root.mission ? root.mission.cameraOrientation : 0
                onActivated:    root.mission.cameraOrientation = index === 0 ? MorvikMission.LandscapeOrientation : MorvikMission.PortraitOrientation
            }
        }
        RowLayout {
            VntLabel { text: qsTr("Camera trigger mode"); Layout.fillWidth: true }
            VntComboBox {
                id:             _triggerCombo
                objectName:     "mappingTriggerCombo"
                // Entries in the order of the modes' values.
                model:          [qsTr("Hover and trigger."), qsTr("Capture at equal dist."), qsTr("Fixed time")]
                currentIndex:   root.mission ? root.mission.cameraTriggerMode : 0
                onActivated:    root.mission.cameraTriggerMode = index
            }
        }
        MorvikValueField {
            objectName: "mappingHoverTime"
            visible:    root.mission !== null && root.mission.cameraTriggerMode === MorvikMission.HoverAndTrig
            label:      qsTr("HoverTime(S): ")
            value:      root.mission ? root.mission.hoverDelayTime : NaN
            onEdited:   root.mission.hoverDelayTime = value
        }
        MorvikValueField {
            objectName: "mappingTriggerInterval"
            visible:    root.mission !== null && root.mission.cameraTriggerMode === MorvikMission.FixedTimeTrig
            label:      qsTr("Trigger interval")
            unit:       qsTr(" SEC")
            value:      root.mission ? root.mission.triggerIterval : NaN
            onEdited:   root.mission.triggerIterval = value
        }

        // Flight
        MorvikSectionTitle { text: qsTr("Flight setting") }
        MorvikValueField {
            objectName: "mappingFlightAlt"
            label:      qsTr("Flight altitude")
            unit:       qsTr(" m")
            value:      root.mission ? root.mission.flightAlt : NaN
            onEdited:   root.mission.flightAlt = value
        }
        MorvikValueField {
            objectName: "mappingPixelRes"
            label:      qsTr("Resolution")
            unit:       qsTr(" CM/PX")
            decimals:   2
            value:      root.mission ? root.mission.pixelRes : NaN
            onEdited:   root.mission.pixelRes = value
        }
        MorvikValueField {
            objectName: "mappingFlightSpeed"
            label:      qsTr("Speed")
            unit:       qsTr(" M/S")
            value:      root.mission ? root.mission.flightSpeed : NaN
            onEdited:   root.mission.flightSpeed = value
        }
        MorvikValueField {
            objectName: "mappingFrontOverlap"
            label:      qsTr("Front overlap")
            unit:       "%"
            value:      root.mission ? root.mission.frontOverlap : NaN
            onEdited:   root.mission.frontOverlap = value
        }
        MorvikValueField {
            objectName: "mappingSideOverlap"
            label:      qsTr("Side overlap")
            unit:       "%"
            value:      root.mission ? root.mission.sideOverlap : NaN
            onEdited:   root.mission.sideOverlap = value
        }
        MorvikValueField {
            objectName: "mappingTurnAround"
            label:      qsTr("Turning radius")
            unit:       qsTr(" m")
            value:      root.mission ? root.mission.turnAroundDistance : NaN
            onEdited:   root.mission.turnAroundDistance = value
        }
        RowLayout {
            MorvikValueField {
                objectName: "mappingRouteAngle"
                Layout.fillWidth: true
                label:      qsTr("Route angle")
                unit:       qsTr(" °")
                value:      root.mission ? root.mission.routeAngle : NaN
                onEdited:   root.mission.routeAngle = value
            }
            VntButton {
                objectName: "mappingRotateEntry"
                text:       qsTr("Entry")
                onClicked:  root.mission.rotateEntryPoint()
            }
        }
        MorvikValueField {
            objectName: "mappingPolygonMargin"
            label:      qsTr("Polygon margin")
            unit:       qsTr(" m")
            value:      root.mission ? root.mission.polygonMargin : NaN
            onEdited:   root.mission.polygonMargin = value
        }
        RowLayout {
            MorvikValueField {
                objectName: "mappingVehicleYaw"
                Layout.fillWidth: true
                label:      qsTr("vehicleYaw: ")
                unit:       qsTr(" °")
                value:      root.mission ? root.mission.vehicleYaw : NaN
                onEdited:   root.mission.vehicleYaw = value
            }
            VntButton {
                objectName: "mappingYawToNext"
                text:       qsTr("to next waypoint")
                onClicked:  root.mission.setVehicleYawNaN()
            }
        }
        MorvikSwitchRow {
            objectName: "mappingFollowTerrain"
            label:      qsTr("Follow terrain")
            checked:    root.mission ? root.mission.followTerrain : false
            onToggled:  root.mission.followTerrain = checked
        }
        MorvikSwitchRow {
            objectName: "mappingFollowRadar"
            label:      qsTr("Follow radar")
            checked:    root.mission ? root.mission.followRadar : false
            onToggled:  root.mission.followRadar = checked
        }
        MorvikValueField {
            objectName: "mappingAltTolerance"
            label:      qsTr("Altitude tolerance")
            unit:       qsTr(" m")
            value:      root.mission ? root.mission.altTolerance : NaN
            onEdited:   root.mission.altTolerance = value
        }

        // Entry
        MorvikSectionTitle { text: qsTr("Mission entry setting") }
        RowLayout {
            VntLabel { text: qsTr("Mission entry mode"); Layout.fillWidth: true }
            VntComboBox {
                objectName:     "mappingEntryModeCombo"
                model:          [qsTr("Simple"), qsTr("Efficiency")]
                currentIndex:   root.mission ? root.mission.missionEntryMode : 0
                onActivated:    root.mission.missionEntryMode = index === 0 ? MorvikMission.MissionEntryExitModeSimple : MorvikMission.MissionEntryExitModeEfficiency
            }
        }
        MorvikSwitchRow {
            objectName: "mappingEntryFollowTerrain"
            label:      qsTr("Entry follow terrain")
            checked:    root.mission ? root.mission.followTerrain : false
            onToggled:  root.mission.followTerrain = checked
        }
        MorvikValueField {
            objectName: "mappingEntryTakeoffAlt"
            label:      qsTr("Takeoff altitude(m): ")
            value:      root.mission ? root.mission.missionEntryTakeoffAlt : NaN
            onEdited:   root.mission.missionEntryTakeoffAlt = value
        }
        MorvikValueField {
            objectName: "mappingExtraHeight"
            label:      qsTr("Extra height(m): ")
            value:      root.mission ? root.mission.altTolerance : NaN
            onEdited:   root.mission.altTolerance = value
        }

        // Radar calibration
        MorvikSectionTitle { text: qsTr("Radar calibration") }
        MorvikSwitchRow {
            objectName: "mappingRadarEnable"
            label:      qsTr("Radar calibration")
            checked:    root.mission ? root.mission.radarCaliEnable : false
            onToggled:  root.mission.radarCaliEnable = checked
        }
        Repeater {
            model: root.mission && root.mission.radarCaliEnable ? root.mission.radarModel : null
            delegate: ColumnLayout {
                Layout.fillWidth: true
                readonly property var radarItem: object
                VntLabel { text: qsTr("Add path:") + " " + (index + 1); font.bold: root.mission.radarIndex === index }
                MorvikValueField {
                    label:      qsTr("Altitude(m): ")
                    value:      radarItem.flightAlt
                    onEdited:   radarItem.flightAlt = value
                }
                MorvikValueField {
                    label:      qsTr("Speed(m/s): ")
                    value:      radarItem.flightSpeed
                    onEdited:   radarItem.flightSpeed = value
                }
                MorvikValueField {
                    label:      qsTr("Radius(m): ")
                    value:      radarItem.radius
                    onEdited:   radarItem.radius = value
                }
            }
        }

        // Finish
        MorvikSectionTitle { text: qsTr("Mission finish action") }
        VntComboBox {
            objectName:         "mappingFinishCombo"
            Layout.fillWidth:   true
            model:              [qsTr("Return to home"), qsTr("Hover still"), qsTr("Land now")]
            currentIndex:       root.mission ? root.mission.missionFinishAcion : 0
            onActivated:        root.mission.missionFinishAcion = index
        }
        MorvikValueField {
            objectName: "mappingFinishAlt"
            label:      qsTr("Altitude relative(m): ")
            value:      root.mission ? (root.mission.missionFinishAcion === MorvikMission.LandNow ? root.mission.landAlt : root.mission.returnAlt) : NaN
            onEdited: {
                if (root.mission.missionFinishAcion === MorvikMission.LandNow) {
                    root.mission.landAlt = value
                } else {
                    root.mission.returnAlt = value
                }
            }
        }

        // Vertices
        MorvikSectionTitle { text: qsTr("Polygon vertex") }
        Repeater {
            model: root.mission ? root.mission.polygonPathEdit.length : 0
            delegate: RowLayout {
                readonly property var vertex: root.mission.polygonPathEdit[index]
                VntLabel {
                    text:   (index + 1) + "  " + root.controller.coordDegToDMS(vertex.latitude) + "  " + root.controller.coordDegToDMS(vertex.longitude)
                    font.bold: root.mission.selectedVertex === index
                    Layout.fillWidth: true
                    MouseArea { anchors.fill: parent; onClicked: root.mission.selectedVertex = index }
                }
                VntButton {
                    text:       "X"
                    enabled:    root.mission.polygonPathEdit.length > 3
                    onClicked:  root.mission.removeVertex(index)
                }
            }
        }
        RowLayout {
            visible: root.mission !== null && root.mission.selectedVertex >= 0 && root.mission.selectedVertex < root.mission.polygonPathEdit.length
            readonly property var _vertex: visible ? root.mission.polygonPathEdit[root.mission.selectedVertex] : QtPositioning.coordinate()
            VntTextField {
                id: _vertexLat
                objectName: "mappingVertexLat"
                text: parent._vertex.isValid ? parent._vertex.latitude.toFixed(7) : ""
                Layout.fillWidth: true
            }
            VntTextField {
                id: _vertexLon
                objectName: "mappingVertexLon"
                text: parent._vertex.isValid ? parent._vertex.longitude.toFixed(7) : ""
                Layout.fillWidth: true
            }
            VntButton {
                text: qsTr("Apply")
                onClicked: {
                    var lat = root.controller.coordTextToDeg(_vertexLat.text, "", "", true)
                    var lon = root.controller.coordTextToDeg(_vertexLon.text, "", "", false)
                    if (!isNaN(lat) && !isNaN(lon)) {
                        root.mission.adjustVertex(root.mission.selectedVertex, QtPositioning.coordinate(lat, lon))
                    }
                }
            }
        }
    }

    // "Add camera": the form of a user camera.
    Popup {
        id:             _addCameraPopup
        objectName:     "mappingAddCameraPopup"
        modal:          true
        focus:          true
        anchors.centerIn: Overlay.overlay
        padding:        ScreenTools.defaultFontPixelWidth
        background: Rectangle { color: "#222222"; border.color: "#1ca2fb"; radius: 4 }

        ColumnLayout {
            RowLayout { VntLabel { text: qsTr("Name: "); Layout.fillWidth: true } VntTextField { id: _camName; objectName: "cameraName" } }
            MorvikValueField { id: _camImageW; label: qsTr("Resolution(Width): "); decimals: 0; value: 6000; onEdited: _camImageW.value = value }
            MorvikValueField { id: _camImageH; label: qsTr("Resolution(Height): "); decimals: 0; value: 4000; onEdited: _camImageH.value = value }
            MorvikValueField { id: _camSensorW; label: qsTr("Size(Width): "); unit: "mm"; value: 23.5; onEdited: _camSensorW.value = value }
            MorvikValueField { id: _camSensorH; label: qsTr("Size(Height): "); unit: "mm"; value: 15.6; onEdited: _camSensorH.value = value }
            MorvikValueField { id: _camFocal; label: qsTr("Focal length: "); unit: "mm"; value: 35; onEdited: _camFocal.value = value }
            MorvikValueField { id: _camInterval; label: qsTr("Trigger interval: "); unit: qsTr(" SEC"); value: 1; onEdited: _camInterval.value = value }
            RowLayout {
                VntButton {
                    objectName: "cameraAdd"
                    text:       qsTr("Add camera")
                    enabled:    _camName.text !== ""
                    onClicked: {
                        if (root.mission.addNewCamera(_camName.text, _camSensorW.value, _camSensorH.value,
                                                      _camImageW.value, _camImageH.value, _camFocal.value, _camInterval.value)) {
                            _addCameraPopup.close()
                        }
                    }
                }
                VntButton { text: qsTr("Cancel"); onClicked: _addCameraPopup.close() }
            }
        }
    }
}
