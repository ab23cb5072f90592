import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0
import Vantora.MorvikMissionController 1.0

import "MorvikMissionText.js" as MissionText

// The mission list of the fly view: the operator's missions, newest first,
// with the creation menu, a menu per mission (files, deletion), the vehicle
// menu (download, clear) and the upload or start of the selected mission;
// a second tab lists the local terrain files.
//
// A creation that needs a point on the map asks the page through
// pickRequested(kind); the page answers with the tapped point.
Rectangle {
    id: root

    property var controller:        Vantora.morvikMissionController
    property var terrainController: Vantora.morvikTerrainController
    // The fly view's map object (with locateTarget), for centring on a mission.
    property var flightMap

    signal pickRequested(string kind)
    signal editRequested()
    // "Load mission from vehicle": the page reads the vehicle's mission once
    // an edit in progress is dealt with (it asks before unsaved changes go).
    signal loadFromVehicleRequested()

    readonly property var  _vehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property var  _appSettings: Vantora.settingsManager ? Vantora.settingsManager.appSettings : null
    readonly property var  currentMission: controller && controller.currentMissionIndex >= 0 && controller.currentMissionIndex < controller.missions.count
                                           ? controller.missions.get(controller.currentMissionIndex) : null

    // Which mission a file dialog works on.
    property int _dialogMissionIndex: -1

    color:  "#e0202020"
    radius: 4

    // Clicks and wheel turns between the rows stay with the list (the map
    // below would take them).
    DeadMouseArea { anchors.fill: parent }

    // Centres the map on a mission: a waypoint mission at its take-off
    // point, a geofence mission at its current fence, others at their centre.
    function locateMission(mission) {
        if (!mission || !flightMap) {
            return
        }
        if (mission.missionType === MorvikMissionController.WayPointType && mission.takeoffCoordinate.isValid) {
            flightMap.locateTarget(mission.takeoffCoordinate, undefined)
        } else if (mission.missionType === MorvikMissionController.FenceType) {
            if (mission.currentFenceIndex >= 0 && mission.currentFenceIndex < mission.fences.count) {
                flightMap.locateFenceItem(mission.fences.get(mission.currentFenceIndex))
            }
        } else if (mission.center !== undefined) {
            flightMap.locateTarget(mission.center, undefined)
        }
    }

    function selectMission(index) {
        controller.currentMissionIndex = index
        locateMission(controller.missions.get(index))
    }

    // Starts the selected mission once the vehicle holds it as shown; until
    // then (never uploaded, or changed in a saved edit since) the tip
    // offers its upload.
    function startMission() {
        if (!currentMission || !controller.currentMissionOnVehicle()) {
            _tipsUploadFirst.visible = true
            _tipsTimer.restart()
            return
        }
        _startConfirm.open()
    }

    ColumnLayout {
        anchors.fill:       parent
        anchors.margins:    ScreenTools.defaultFontPixelWidth / 2
        spacing:            ScreenTools.defaultFontPixelHeight / 4

        RowLayout {
            Layout.fillWidth: true
            VntButton {
                objectName: "missionCreateButton"
                text:       qsTr("Create flight mission")
                Layout.fillWidth: true
                onClicked:  _createMenu.popup()
            }
            VntButton {
                objectName: "missionVehicleButton"
                text:       qsTr("Vehicle")
                onClicked:  _vehicleMenu.popup()
            }
        }

        VntTabBar {
            id: _tabs
            Layout.fillWidth: true
            VntTabButton { objectName: "missionListTab";  text: qsTr("Mission") }
            VntTabButton { objectName: "elevationTab";    text: qsTr("Elevation") }
        }

        StackLayout {
            currentIndex:       _tabs.currentIndex
            Layout.fillWidth:   true
            Layout.fillHeight:  true

            // ---- Missions
            ColumnLayout {
                ListView {
                    id:                 _list
                    objectName:         "missionListView"
                    Layout.fillWidth:   true
                    Layout.fillHeight:  true
                    clip:               true
                    model:              root.controller ? root.controller.missions : null
                    spacing:            2
                    // The highlight follows the controller's index row by row:
                    // the list view's own current index moves when a mission is
                    // inserted above it, while the controller's stays (a new
                    // mission goes in at row 0 and is the current one).
                    currentIndex:       -1
                    highlightFollowsCurrentItem: false

                    Connections {
                        target: root.controller
                        function onCurrentMissionIndexChanged() {
                            if (root.controller.currentMissionIndex >= 0) {
                                _list.positionViewAtIndex(root.controller.currentMissionIndex, ListView.Contain)
                            }
                        }
                    }

                    delegate: Rectangle {
                        objectName:     "missionRow_" + index
                        readonly property var  mission: object
                        readonly property bool current: root.controller !== null && index === root.controller.currentMissionIndex
                        width:          _list.width
                        height:         _rowLayout.implicitHeight + ScreenTools.defaultFontPixelHeight / 2
                        color:          current ? "#551ca2fb" : "#33ffffff"
                        radius:         3

                        MouseArea {
                            anchors.fill:   parent
                            onClicked:      root.selectMission(index)
                        }

                        RowLayout {
                            id:                 _rowLayout
                            anchors.fill:       parent
                            anchors.margins:    ScreenTools.defaultFontPixelWidth / 2

                            Image {
                                objectName:             "missionIcon_" + index
                                source:                 mission ? MissionText.missionIcon(mission.missionType) : ""
                                sourceSize.height:      ScreenTools.defaultFontPixelHeight * 2
                                Layout.preferredWidth:  ScreenTools.defaultFontPixelHeight * 2
                                Layout.preferredHeight: Layout.preferredWidth
                                fillMode:               Image.PreserveAspectFit
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                VntLabel { text: mission ? mission.name : ""; font.bold: true; color: "white"; elide: Text.ElideRight; Layout.fillWidth: true }
                                VntLabel { objectName: "missionDate_" + index; text: mission ? mission.dateUpdate : ""; color: "lightgrey"; font.pointSize: ScreenTools.smallFontPointSize }
                                VntLabel { text: mission ? mission.address : ""; color: "lightgrey"; font.pointSize: ScreenTools.smallFontPointSize; elide: Text.ElideRight; Layout.fillWidth: true }
                            }
                            VntButton {
                                objectName: "missionMenuButton_" + index
                                text:       "\u22EE"
                                onClicked: {
                                    root._dialogMissionIndex = index
                                    _missionMenu.popup()
                                }
                            }
                        }
                    }
                }

                // The selected mission's actions.
                RowLayout {
                    Layout.fillWidth: true
                    visible: root.currentMission !== null
                    VntButton {
                        objectName: "missionEditButton"
                        text:       qsTr("Edit")
                        onClicked: {
                            root.controller.beginMissionEdit()
                            root.editRequested()
                        }
                    }
                    VntButton {
                        objectName: "missionUploadOrStart"
                        Layout.fillWidth: true
                        text: root.currentMission && root.currentMission.missionType === MorvikMissionController.FenceType
                              ? qsTr("Upload fence") : qsTr("start mission")
                        enabled: root._vehicle !== null
                        onClicked: {
                            if (root.currentMission.missionType === MorvikMissionController.FenceType) {
                                root.controller.sendToVehicle()
                            } else {
                                root.startMission()
                            }
                        }
                    }
                    VntButton {
                        objectName: "missionShowHide"
                        visible:    root.currentMission !== null && root.currentMission.visibleOnMap !== undefined
                        text:       qsTr("Show/Hide")
                        onClicked:  root.currentMission.visibleOnMap = !root.currentMission.visibleOnMap
                    }
                }
            }

            // ---- Local terrain files
            ColumnLayout {
                DropArea {
                    objectName:         "elevationDropArea"
                    Layout.fillWidth:   true
                    Layout.fillHeight:  true
                    onDropped: {
                        if (!drop.hasUrls || !root.terrainController) {
                            return
                        }
                        for (var i = 0; i < drop.urls.length; i++) {
                            root.terrainController.loadHgtFile(decodeURIComponent(String(drop.urls[i]).replace(/^file:\/\//, "")))
                        }
                    }

                    ListView {
                        id:             _terrainList
                        objectName:     "elevationList"
                        anchors.fill:   parent
                        clip:           true
                        model:          root.terrainController ? root.terrainController.terrainFiles : null
                        currentIndex:   root.terrainController ? root.terrainController.currentTerrainIndex : -1
                        delegate: Rectangle {
                            readonly property var terrainFile: object
                            width:  _terrainList.width
                            height: _terrainRow.implicitHeight + 4
                            color:  ListView.isCurrentItem ? "#551ca2fb" : "transparent"
                            MouseArea { anchors.fill: parent; onClicked: root.terrainController.currentTerrainIndex = index }
                            RowLayout {
                                id: _terrainRow
                                anchors.fill: parent
                                VntLabel { text: terrainFile.filename; color: "white"; Layout.fillWidth: true; elide: Text.ElideMiddle }
                                VntLabel { text: terrainFile.extention + qsTr(" m"); color: "lightgrey" }
                                MorvikSwitch {
                                    objectName: "elevationVisible_" + index
                                    checked:    terrainFile.visibleOnmap
                                    onToggled:  terrainFile.visibleOnmap = checked
                                }
                            }
                        }
                    }
                    VntLabel {
                        anchors.centerIn:   parent
                        visible:            _terrainList.count === 0
                        text:               qsTr("Drop elevation files (.hgt) here")
                        color:              "lightgrey"
                    }
                }
                RowLayout {
                    VntButton {
                        objectName: "elevationEnable"
                        text:       qsTr("Enable/Disabled")
                        property bool _enabled: true
                        onClicked: {
                            _enabled = !_enabled
                            if (_enabled) { root.terrainController.enabledAll() } else { root.terrainController.disabledAll() }
                        }
                    }
                    VntButton {
                        objectName: "elevationShow"
                        text:       qsTr("Show/Hide")
                        property bool _shown: true
                        onClicked: {
                            _shown = !_shown
                            if (_shown) { root.terrainController.showAll() } else { root.terrainController.hideAll() }
                        }
                    }
                }
            }
        }
    }

    // "Tips: Upload the mission first", for a while, with the upload at hand.
    Rectangle {
        id:                 _tipsUploadFirst
        objectName:         "tipsUploadFirst"
        visible:            false
        anchors.centerIn:   parent
        width:              Math.max(_tipsText.implicitWidth, _tipsUpload.implicitWidth) + ScreenTools.defaultFontPixelWidth * 2
        height:             _tipsColumn.implicitHeight + ScreenTools.defaultFontPixelHeight
        color:              "#cc000000"
        radius:             4
        ColumnLayout {
            id:                 _tipsColumn
            anchors.centerIn:   parent
            Text { id: _tipsText; color: "orange"; text: qsTr("Tips: Upload the mission first"); Layout.alignment: Qt.AlignHCenter }
            VntButton {
                id:                 _tipsUpload
                objectName:         "tipsUploadButton"
                text:               qsTr("Upload mission")
                enabled:            root._vehicle !== null && root.currentMission !== null
                Layout.alignment:   Qt.AlignHCenter
                onClicked: {
                    _tipsUploadFirst.visible = false
                    _uploadConfirm.upload()
                }
            }
        }
        // Clicks on the tip stay with it.
        DeadMouseArea { anchors.fill: parent; z: -1 }
        Timer { id: _tipsTimer; interval: 8000; onTriggered: _tipsUploadFirst.visible = false }
    }

    // The tip is about the selected mission not being on the vehicle: it goes
    // as soon as that mission is uploaded by any way, or another is selected.
    onCurrentMissionChanged: _tipsUploadFirst.visible = false
    Connections {
        target: root.controller
        function onLatestUpLoadMissionNameChanged() {
            if (root.currentMission && root.currentMission.name === root.controller.latestUpLoadMissionName) {
                _tipsUploadFirst.visible = false
            }
        }
    }

    MorvikUploadConfirm { id: _uploadConfirm; objectName: "listUploadConfirm"; controller: root.controller }

    // "Slide to start mission": the vehicle flies the uploaded mission.
    Popup {
        id:             _startConfirm
        objectName:     "startMissionConfirm"
        modal:          true
        focus:          true
        anchors.centerIn: Overlay.overlay
        padding:        ScreenTools.defaultFontPixelWidth
        background: Rectangle { color: "#222222"; radius: 4; border.color: "#1ca2fb" }
        ColumnLayout {
            SliderSwitch {
                objectName:     "startMissionSlider"
                confirmText:    qsTr("Slide to start mission")
                Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 40
                onAccept: {
                    _startConfirm.close()
                    if (root._vehicle) {
                        root._vehicle.startMission()
                    }
                }
            }
            VntButton {
                objectName: "startMissionCancel"
                text:       qsTr("Cancel")
                Layout.alignment: Qt.AlignHCenter
                onClicked:  _startConfirm.close()
            }
        }
    }

    VntMenu {
        id:         _createMenu
        objectName: "missionCreateMenu"
        VntMenuItem { objectName: "createPlaneArea";   text: qsTr("Plane area");      onTriggered: root.pickRequested("mapping") }
        VntMenuItem { objectName: "createWaypoint";    text: qsTr("WayPoint flight"); onTriggered: root.pickRequested("waypoint") }
        VntMenuItem { objectName: "createManualRoute"; text: qsTr("Mannual route");   onTriggered: root.pickRequested("route") }
        VntMenuItem { objectName: "createFence";       text: qsTr("Electric fence") + " (" + qsTr("Include/Exclude") + ")"; onTriggered: root.pickRequested("fence") }
        VntMenuItem { objectName: "createExam";        text: qsTr("Exam Mission");    onTriggered: root.pickRequested("exam") }
        VntMenuItem { objectName: "createLoadKml";     text: qsTr("Load KML");        onTriggered: _kmlDialog.openForLoad() }
    }

    VntMenu {
        id:         _missionMenu
        objectName: "missionItemMenu"
        VntMenuItem { objectName: "missionLoadNew";   text: qsTr("Load new mission");    onTriggered: _loadDialog.openForLoad() }
        VntMenuItem { objectName: "missionSaveAs";    text: qsTr("Save as mission to.."); onTriggered: _saveDialog.openForSave() }
        VntMenuItem { objectName: "missionSaveKml";   text: qsTr("Save as KML to");       onTriggered: _saveKmlDialog.openForSave() }
        VntMenuItem { objectName: "missionDelete";    text: qsTr("Delete mission");       onTriggered: root.controller.deleteMisson(root._dialogMissionIndex) }
    }

    VntMenu {
        id:         _vehicleMenu
        objectName: "missionVehicleMenu"
        VntMenuItem { objectName: "vehicleCreateNew";   text: qsTr("Create new mission");       onTriggered: _createMenu.popup() }
        VntMenuItem { objectName: "vehicleLoadMission"; text: qsTr("Load mission from vehicle"); enabled: root._vehicle !== null; onTriggered: root.loadFromVehicleRequested() }
        VntMenuItem { objectName: "vehicleLoadFence";   text: qsTr("Load fence from vehicle");   enabled: root._vehicle !== null; onTriggered: root.controller.loadFenceFromVehicle() }
        VntMenuItem { objectName: "vehicleClearMission"; text: qsTr("Clear mission in vehicle"); enabled: root._vehicle !== null; onTriggered: root.controller.clearMission() }
        VntMenuItem { objectName: "vehicleClearFence";  text: qsTr("Clear fence in vehicle");    enabled: root._vehicle !== null; onTriggered: root.controller.clearFences() }
    }

    VntFileDialog {
        id:             _loadDialog
        objectName:     "missionLoadDialog"
        title:          qsTr("Select Mission File")
        nameFilters:    [qsTr("mission files(*.mission)")]
        folder:         root._appSettings ? root._appSettings.missionSavePath : ""
        onAcceptedForLoad: root.controller.loadFromMissionFile(file)
    }
    VntFileDialog {
        id:             _saveDialog
        objectName:     "missionSaveDialog"
        title:          qsTr("Save Mission File")
        nameFilters:    root.controller ? root.controller.saveNameFilters() : []
        folder:         root._appSettings ? root._appSettings.missionSavePath : ""
        onAcceptedForSave: root.controller.saveToMissionFile(file, root._dialogMissionIndex)
    }
    VntFileDialog {
        id:             _saveKmlDialog
        objectName:     "missionSaveKmlDialog"
        title:          qsTr("Save KML File")
        nameFilters:    [qsTr("KML Files (*.kml)")]
        folder:         root._appSettings ? root._appSettings.missionSavePath : ""
        onAcceptedForSave: root.controller.saveToKmlFile(file, root._dialogMissionIndex)
    }
    VntFileDialog {
        id:             _kmlDialog
        objectName:     "missionKmlDialog"
        title:          qsTr("Load KML")
        nameFilters:    [qsTr("KML files(*.kml)"), qsTr("SHP files(*.shp)")]
        onAcceptedForLoad: root.controller.loadKMLOrSHPFile(file)
    }
}
