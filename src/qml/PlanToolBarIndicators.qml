import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Vantora 1.0
import Vantora.Controllers 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The plan's indicators on the plan tool bar: the plan file menu (open,
// save, save as, KML export, clear), the selected item's leg and the
// mission's statistics, and the transfer to and from the vehicle with its
// progress and result.
Item {
    id: root

    property var planMasterController
    property var map

    readonly property var  _missionController: planMasterController ? planMasterController.missionController : null
    readonly property var  _currentItem:       _missionController ? _missionController.currentPlanViewItem : null
    readonly property bool _offline:           planMasterController ? planMasterController.offline : true
    readonly property bool _syncInProgress:    planMasterController ? planMasterController.syncInProgress : false
    readonly property bool _dirty:             planMasterController ? planMasterController.dirty : false
    readonly property var  _units:             Vantora.unitsConversion
    readonly property var  _appSettings:       Vantora.settingsManager ? Vantora.settingsManager.appSettings : null

    // "Uploading", "Downloading" or "Clearing" while a transfer runs, for its
    // result when it ends.
    property string _transfer: ""
    // The last transfer's result shown beside the upload button.
    property string transferStatus: ""

    VntPalette { id: _vntPal }

    function _distanceText(meters) {
        if (meters === undefined || isNaN(meters)) {
            return "-.-"
        }
        var value = _units ? _units.metersToAppSettingsHorizontalDistanceUnits(meters) : meters
        var units = _units ? _units.appSettingsHorizontalDistanceUnitsString : "m"
        return Number(value).toFixed(value < 10 ? 1 : 0) + " " + units
    }

    function _altitudeText(meters) {
        if (meters === undefined || isNaN(meters)) {
            return "-.-"
        }
        var value = _units ? _units.metersToAppSettingsVerticalDistanceUnits(meters) : meters
        var units = _units ? _units.appSettingsVerticalDistanceUnitsString : "m"
        return Number(value).toFixed(1) + " " + units
    }

    function _timeText(seconds) {
        if (seconds === undefined || isNaN(seconds)) {
            return "00:00:00"
        }
        var total = Math.round(seconds)
        var hours = Math.floor(total / 3600)
        var minutes = Math.floor((total % 3600) / 60)
        var secs = total % 60
        function pad(n) { return n < 10 ? "0" + n : String(n) }
        return pad(hours) + ":" + pad(minutes) + ":" + pad(secs)
    }

    function _statistic(name) {
        return _missionController && _missionController[name] !== undefined ? _missionController[name] : undefined
    }

    // File actions. Saving needs a plan whose items are all complete.
    function _planReadyToSave() {
        var state = planMasterController.readyForSaveState()
        if (state === 1) {
            _showMessage(qsTr("Plan is waiting on terrain data from server for correct altitude values."))
            return false
        }
        if (state === 2) {
            _showMessage(qsTr("Plan has incomplete items. Complete all items and save again."))
            return false
        }
        return true
    }

    function _showMessage(text) {
        var window = root.Window.window
        if (window && window.showMessageDialog) {
            window.showMessageDialog(qsTr("Plan"), text)
        } else {
            console.log("Plan:", text)
        }
    }

    function openPlan() {
        _fileDialog.title = qsTr("Select Plan File")
        _fileDialog.nameFilters = planMasterController.loadNameFilters
        _fileDialog.openForLoad()
    }

    function savePlan() {
        if (!_planReadyToSave()) {
            return
        }
        if (planMasterController.currentPlanFile !== "") {
            planMasterController.saveToCurrent()
        } else {
            savePlanAs()
        }
    }

    function savePlanAs() {
        if (!_planReadyToSave()) {
            return
        }
        _fileDialog.title = qsTr("Save Plan")
        _fileDialog.nameFilters = planMasterController.saveNameFilters
        _fileDialog.saveExtension = planMasterController.fileExtension
        _fileDialog.saveKml = false
        _fileDialog.openForSave()
    }

    function saveKml() {
        if (!_planReadyToSave()) {
            return
        }
        _fileDialog.title = qsTr("Save KML")
        _fileDialog.nameFilters = [ qsTr("KML Files (*.%1)").arg(planMasterController.kmlFileExtension), qsTr("All Files (*)") ]
        _fileDialog.saveExtension = planMasterController.kmlFileExtension
        _fileDialog.saveKml = true
        _fileDialog.openForSave()
    }

    function _withExtension(file, extension) {
        var suffix = "." + extension
        return file.toLowerCase().endsWith(suffix) ? file : file + suffix
    }

    // Transfers: the result shows once the plan managers are done.
    function upload() {
        if (_missionController.sendToVehiclePreCheck() !== 0) {
            _showMessage(qsTr("The plan can not be uploaded: no vehicle is connected, the vehicle is not the one the plan was made for, or it is flying a mission."))
            return
        }
        _startTransfer(qsTr("Uploading"))
        planMasterController.sendToVehicle()
    }

    function download() {
        _startTransfer(qsTr("Downloading"))
        planMasterController.loadFromVehicle()
    }

    // Clearing drops the whole plan: asked first.
    function askClear() {
        _clearConfirm.open()
    }

    Dialog {
        id:                 _clearConfirm
        objectName:         "planClearConfirm"
        parent:             Overlay.overlay
        x:                  parent ? (parent.width - width) / 2 : 0
        y:                  parent ? (parent.height - height) / 2 : 0
        modal:              true
        focus:              true
        title:              qsTr("Clear")
        standardButtons:    Dialog.Yes | Dialog.No
        VntLabel {
            text: qsTr("Remove every mission item, the geofence and the rally points from the plan?")
        }
        onAccepted: root.planMasterController.removeAll()
    }

    function clearVehicle() {
        _startTransfer(qsTr("Clearing"))
        planMasterController.removeAllFromVehicle()
    }

    function _startTransfer(kind) {
        _transfer = kind
        transferStatus = ""
        _transferEndCheck.restart()
    }

    // The plan managers' run ends with syncInProgress falling; a send
    // chain that failed leaves the plan dirty.
    on_SyncInProgressChanged: {
        if (_syncInProgress || _transfer === "") {
            return
        }
        _transferEndCheck.restart()
    }

    Timer {
        id:         _transferEndCheck
        interval:   200
        onTriggered: {
            if (root._syncInProgress || root._transfer === "") {
                return
            }
            if (root._transfer === qsTr("Uploading")) {
                root.transferStatus = root._dirty ? qsTr("Upload failed") : qsTr("Upload complete")
            } else if (root._transfer === qsTr("Downloading")) {
                root.transferStatus = qsTr("Download complete")
            } else {
                root.transferStatus = qsTr("Vehicle plan cleared")
            }
            root._transfer = ""
        }
    }

    Connections {
        target:                 root.planMasterController
        ignoreUnknownSignals:   true
        function onDirtyChanged(dirty) {
            if (dirty && root._transfer === "") {
                root.transferStatus = ""
            }
        }
    }

    VntFileDialog {
        id:         _fileDialog
        objectName: "planFileDialog"
        folder:     root._appSettings ? root._appSettings.missionSavePath : ""

        property string saveExtension: "plan"
        property bool   saveKml:       false

        onAcceptedForLoad: {
            root.planMasterController.loadFromFile(file)
            close()
        }
        onAcceptedForSave: {
            var path = root._withExtension(file, saveExtension)
            if (saveKml) {
                root.planMasterController.saveToKml(path)
            } else {
                root.planMasterController.saveToFile(path)
            }
            close()
        }
    }

    RowLayout {
        anchors.fill:   parent
        spacing:        ScreenTools.defaultFontPixelWidth * 1.5

        VntButton {
            id:         _fileButton
            objectName: "planFileButton"
            text:       qsTr("File")
            enabled:    !root._syncInProgress
            onClicked:  _fileMenu.popup(_fileButton, 0, _fileButton.height)

            VntMenu {
                id: _fileMenu
                VntMenuItem { objectName: "planOpen";    text: qsTr("Open...");        onTriggered: root.openPlan() }
                VntMenuItem { objectName: "planSave";    text: qsTr("Save");           onTriggered: root.savePlan(); enabled: root.planMasterController && root.planMasterController.containsItems }
                VntMenuItem { objectName: "planSaveAs";  text: qsTr("Save As...");     onTriggered: root.savePlanAs(); enabled: root.planMasterController && root.planMasterController.containsItems }
                VntMenuItem { objectName: "planSaveKml"; text: qsTr("Save As KML..."); onTriggered: root.saveKml(); enabled: root.planMasterController && root.planMasterController.containsItems }
                VntMenuSeparator { }
                VntMenuItem { objectName: "planClear";   text: qsTr("Clear");          onTriggered: root.askClear() }
            }
        }

        VntLabel {
            objectName: "planFileName"
            text: {
                if (!root.planMasterController) {
                    return ""
                }
                var file = root.planMasterController.currentPlanFile
                var name = file === "" ? qsTr("Untitled") : file.substring(Math.max(file.lastIndexOf("/"), file.lastIndexOf("\\")) + 1)
                return root._dirty ? name + " *" : name
            }
            elide:                  Text.ElideMiddle
            Layout.maximumWidth:    ScreenTools.defaultFontPixelWidth * 20
        }

        // The selected item's leg.
        GridLayout {
            objectName: "selectedItemStatistics"
            columns:    2
            rowSpacing: 0
            columnSpacing: ScreenTools.defaultFontPixelWidth / 2
            visible:    root._currentItem !== null && !root._currentItem.isMissionSettingItem

            VntLabel { text: qsTr("Alt diff:"); font.pointSize: ScreenTools.smallFontPointSize }
            VntLabel { text: root._currentItem ? root._altitudeText(root._currentItem.altDifference) : ""; font.pointSize: ScreenTools.smallFontPointSize }
            VntLabel { text: qsTr("Azimuth:"); font.pointSize: ScreenTools.smallFontPointSize }
            VntLabel { text: root._currentItem ? Math.round(root._currentItem.azimuth) + "°" : ""; font.pointSize: ScreenTools.smallFontPointSize }
            VntLabel { text: qsTr("Distance:"); font.pointSize: ScreenTools.smallFontPointSize }
            VntLabel { text: root._currentItem ? root._distanceText(root._currentItem.distance) : ""; font.pointSize: ScreenTools.smallFontPointSize }
        }

        // The mission's statistics, where the controller computes them.
        GridLayout {
            objectName: "missionStatistics"
            columns:    4
            rowSpacing: 0
            columnSpacing: ScreenTools.defaultFontPixelWidth / 2
            visible:    root._statistic("missionDistance") !== undefined

            VntLabel { text: qsTr("Distance:"); font.pointSize: ScreenTools.smallFontPointSize }
            VntLabel { objectName: "missionDistanceValue"; text: root._distanceText(root._statistic("missionDistance")); font.pointSize: ScreenTools.smallFontPointSize }
            VntLabel { text: qsTr("Max telem dist:"); font.pointSize: ScreenTools.smallFontPointSize }
            VntLabel { text: root._distanceText(root._statistic("missionMaxTelemetry")); font.pointSize: ScreenTools.smallFontPointSize }
            VntLabel { text: qsTr("Time:"); font.pointSize: ScreenTools.smallFontPointSize }
            VntLabel { objectName: "missionTimeValue"; text: root._timeText(root._statistic("missionTime")); font.pointSize: ScreenTools.smallFontPointSize }
            VntLabel { text: qsTr("Batteries:"); font.pointSize: ScreenTools.smallFontPointSize }
            VntLabel {
                objectName:     "batteriesValue"
                font.pointSize: ScreenTools.smallFontPointSize
                text: {
                    var required = root._statistic("batteriesRequired")
                    return required === undefined || required < 0 ? "-" : String(required)
                }
            }
        }

        Item { Layout.fillWidth: true }

        // The transfer.
        ColumnLayout {
            visible:    root._syncInProgress
            spacing:    0
            VntLabel {
                objectName:     "transferLabel"
                text:           root._transfer !== "" ? root._transfer : qsTr("Syncing Mission")
                font.pointSize: ScreenTools.smallFontPointSize
            }
            VntProgressBar {
                objectName:             "transferProgress"
                value:                  root._missionController ? root._missionController.progressPct : 0
                Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 15
                Layout.preferredHeight: ScreenTools.defaultFontPixelHeight / 2
            }
        }

        VntLabel {
            objectName: "transferStatus"
            text:       root.transferStatus
            visible:    text !== "" && !root._syncInProgress
            color:      text === qsTr("Upload failed") ? _vntPal.colorRed : _vntPal.text
        }

        VntButton {
            objectName: "uploadButton"
            text:       qsTr("Upload")
            primary:    root._dirty
            enabled:    !root._offline && !root._syncInProgress && root.planMasterController !== null && root.planMasterController.containsItems
            onClicked:  root.upload()
        }

        VntButton {
            id:         _vehicleButton
            objectName: "vehiclePlanButton"
            text:       qsTr("Vehicle")
            enabled:    !root._offline && !root._syncInProgress
            onClicked:  _vehicleMenu.popup(_vehicleButton, 0, _vehicleButton.height)

            VntMenu {
                id: _vehicleMenu
                VntMenuItem { objectName: "planDownload"; text: qsTr("Download"); onTriggered: root.download() }
                VntMenuItem { objectName: "planClearVehicle"; text: qsTr("Clear Vehicle Mission"); onTriggered: root.clearVehicle() }
            }
        }
    }
}
