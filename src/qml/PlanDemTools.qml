import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora 1.0
import Vantora.Controllers 1.0
import Vantora.Controls 1.0

// The plan map's elevation model: a button whose menu opens a GeoTIFF file,
// clears it, and hides or shows its outline on the map. The controller shows
// the outcome of a load (the refusal or the success) as an application
// message; nothing is reported here.
VntButton {
    id:         root
    objectName: "demToolsButton"

    // The plan view's DemDataController.
    property var  demController: null
    // Whether the model's outline is drawn on the map.
    property bool demVisible:    true
    // True while loadFromFile runs: the load is synchronous and lets the event
    // loop run between compressed chunks, so the button says so meanwhile.
    readonly property bool loading: _loading

    property bool _loading: false

    readonly property var _appSettings: Vantora.settingsManager ? Vantora.settingsManager.appSettings : null

    text:       _loading ? qsTr("Loading DEM...") : qsTr("DEM")
    enabled:    !_loading && demController !== null
    onClicked:  _menu.popup(root, root.width, 0)

    function openFile() {
        _dialog.openForLoad()
    }

    // Loads file and shows the model: a new model is never hidden.
    function loadFile(file) {
        if (!demController || _loading || file === "") {
            return
        }
        _loading = true
        demController.loadFromFile(file)
        _loading = false
        demVisible = true
    }

    function clearFile() {
        if (demController && !_loading) {
            demController.clearFile()
        }
    }

    VntMenu {
        id: _menu
        VntMenuItem {
            objectName:     "openDemFile"
            text:           qsTr("Open DEM File")
            onTriggered:    root.openFile()
        }
        VntMenuItem {
            objectName:     "clearDemFile"
            text:           qsTr("Clear DEM File")
            onTriggered:    root.clearFile()
        }
        VntMenuItem {
            objectName:     "toggleDemVisible"
            text:           qsTr("Hide/Show DEM")
            onTriggered:    root.demVisible = !root.demVisible
        }
    }

    VntFileDialog {
        id:             _dialog
        objectName:     "demFileDialog"
        title:          qsTr("Select Dem File(.tif)")
        nameFilters:    root.demController ? root.demController.loadNameFilters : []
        folder:         root._appSettings && root._appSettings.savePath ? String(root._appSettings.savePath.rawValue) : ""

        // Loaded once the dialog has gone, so that it does not stay on the
        // screen while the file decodes.
        onAcceptedForLoad: {
            close()
            Qt.callLater(root.loadFile, file)
        }
    }
}
