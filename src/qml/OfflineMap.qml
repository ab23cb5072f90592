import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FlightMap 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0
import Vantora.VntMapEngineManager 1.0

// The offline maps page. On the left the tile sets of the map cache; on the
// right a map. A new set covers the part of the map in view over a zoom
// range: the page shows what it would cost (tiles and bytes) before it is
// downloaded. A set's panel shows its counts and lets the operator pause,
// resume, rename and delete it; the export and import panels carry sets
// between stations as files.
Item {
    id:         root
    objectName: "offlineMapPage"

    readonly property var manager:         Vantora.mapEngineManager
    readonly property var offlineSettings: Vantora.settingsManager ? Vantora.settingsManager.offlineMapsSettings : null
    readonly property var flightMapSettings: Vantora.settingsManager ? Vantora.settingsManager.flightMapSettings : null

    // "sets", "add", "set" (one set's panel), "export", "import".
    property string mode:       "sets"
    property var    currentSet: null

    readonly property int _maxTiles: offlineSettings ? offlineSettings.maxTilesForDownload.rawValue : 100000
    readonly property bool _tooManyTiles: manager && manager.tileCount > _maxTiles
    readonly property bool _busy: manager && (manager.importAction === VntMapEngineManager.ActionImporting
                                              || manager.importAction === VntMapEngineManager.ActionExporting)

    VntPalette { id: _pal; colorGroupEnabled: true }

    Component.onCompleted: {
        if (manager) {
            manager.loadTileSets()
            manager.resetAction()
        }
    }

    // The estimate follows the map in view, the zoom range and the map type.
    function updateEstimate() {
        if (!manager || mode !== "add" || !_mapView.map) {
            return
        }
        var map = _mapView.map
        var topLeft = map.toCoordinate(Qt.point(0, 0), false)
        var bottomRight = map.toCoordinate(Qt.point(map.width, map.height), false)
        if (!topLeft.isValid || !bottomRight.isValid) {
            return
        }
        var minZoom = Math.min(_minZoom.value, _maxZoom.value)
        var maxZoom = Math.max(_minZoom.value, _maxZoom.value)
        manager.updateForCurrentView(topLeft.longitude, topLeft.latitude, bottomRight.longitude, bottomRight.latitude,
                                     minZoom, maxZoom, _mapType.currentText)
    }

    function startAdd() {
        _nameField.text = manager ? manager.getUniqueName() : ""
        mode = "add"
        Qt.callLater(updateEstimate)
    }

    function startDownload() {
        var name = _nameField.text.trim()
        if (name === "" || manager.findName(name)) {
            _addError.text = name === "" ? qsTr("A tile set needs a name.") : qsTr("A tile set of that name exists already.")
            return false
        }
        if (manager.tileCount === 0 || _tooManyTiles) {
            return false
        }
        _addError.text = ""
        manager.startDownload(name, _mapType.currentText)
        mode = "sets"
        return true
    }

    function showSet(set) {
        currentSet = set
        mode = "set"
        if (set && !set.defaultSet && _mapView.map) {
            _mapView.map.visibleRegion = QtPositioning.rectangle(QtPositioning.coordinate(set.topleftLat, set.topleftLon),
                                                                 QtPositioning.coordinate(set.bottomRightLat, set.bottomRightLon))
        }
    }

    function closePanel() {
        currentSet = null
        mode = "sets"
    }

    Connections {
        target: root.manager
        // A set taken off the list (deleted, or a reload) closes its panel.
        function onTileSetsChanged() {
            if (root.currentSet && root.mode === "set") {
                for (var i = 0; i < root.manager.tileSets.count; i++) {
                    if (root.manager.tileSets.get(i) === root.currentSet) {
                        return
                    }
                }
                root.closePanel()
            }
        }
    }

    Rectangle {
        anchors.fill:   parent
        color:          _pal.window
    }

    // The sets, and the page's actions.
    ColumnLayout {
        id:                 _left
        anchors.left:       parent.left
        anchors.top:        parent.top
        anchors.bottom:     parent.bottom
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        width:              ScreenTools.defaultFontPixelWidth * 36
        spacing:            ScreenTools.defaultFontPixelHeight / 2

        VntLabel {
            text:           qsTr("Offline Maps")
            font.pointSize: ScreenTools.mediumFontPointSize
        }

        VntListView {
            id:                 _setList
            objectName:         "tileSetList"
            Layout.fillWidth:   true
            Layout.fillHeight:  true
            clip:               true
            spacing:            ScreenTools.defaultFontPixelHeight / 4
            model:              root.manager ? root.manager.tileSets : null

            delegate: OfflineMapButton {
                objectName:     "tileSet_" + object.name
                width:          _setList.width
                text:           object.defaultSet ? qsTr("System Wide Tile Cache") : object.name
                tileSet:        object
                currentSet:     root.currentSet
                complete:       object.complete
                tiles:          object.defaultSet ? object.savedTileCount : object.totalTileCount
                size:           object.downloading ? object.downloadStatus
                                                   : (object.defaultSet ? object.savedTileSizeStr : object.totalTilesSizeStr)
                enabled:        !object.deleting
                onClicked:      root.showSet(object)
            }
        }

        VntButton {
            objectName:         "addTileSetButton"
            Layout.fillWidth:   true
            text:               qsTr("Add New Set")
            enabled:            !root._busy
            onClicked:          root.startAdd()
        }
        RowLayout {
            Layout.fillWidth:   true
            VntButton {
                objectName:         "exportModeButton"
                Layout.fillWidth:   true
                text:               qsTr("Export")
                visible:            !Vantora.corePlugin || Vantora.corePlugin.options.showOfflineMapExport
                enabled:            !root._busy && root.manager && root.manager.tileSets.count > 0
                // A reload lists every set with the manager as its owner, so
                // that choosing any of them counts (running downloads go on).
                onClicked:          { root.manager.resetAction(); root.manager.loadTileSets(); root.mode = "export" }
            }
            VntButton {
                objectName:         "importModeButton"
                Layout.fillWidth:   true
                text:               qsTr("Import")
                visible:            !Vantora.corePlugin || Vantora.corePlugin.options.showOfflineMapImport
                enabled:            !root._busy
                onClicked:          { root.manager.resetAction(); root.mode = "import" }
            }
        }
        VntLabel {
            Layout.fillWidth:   true
            wrapMode:           Text.WordWrap
            font.pointSize:     ScreenTools.smallFontPointSize
            text:               root.manager ? qsTr("Free disk space: %1 MB").arg(Math.floor(root.manager.freeDiskSpace / 1024)) : ""
        }
    }

    // The map: the area a new set covers is the part in view.
    Item {
        id:                 _mapArea
        anchors.left:       _left.right
        anchors.right:      parent.right
        anchors.top:        parent.top
        anchors.bottom:     parent.bottom
        anchors.margins:    ScreenTools.defaultFontPixelWidth

        FlightMap {
            id:             _mapView
            objectName:     "offlineMapView"
            anchors.fill:   parent
            Connections {
                target:     _mapView.map
                ignoreUnknownSignals: true
                function onCenterChanged()    { _estimateTimer.restart() }
                function onZoomLevelChanged() { _estimateTimer.restart() }
                function onWidthChanged()     { _estimateTimer.restart() }
                function onHeightChanged()    { _estimateTimer.restart() }
            }
        }

        // One estimate once panning or zooming settles.
        Timer {
            id:             _estimateTimer
            interval:       250
            onTriggered:    root.updateEstimate()
        }

        // The outline of the area a new set would cover.
        Rectangle {
            anchors.fill:   parent
            color:          "transparent"
            border.color:   "yellow"
            border.width:   2
            visible:        root.mode === "add"
        }

        // Panels over the map.
        Rectangle {
            id:                 _panel
            anchors.top:        parent.top
            anchors.right:      parent.right
            anchors.margins:    ScreenTools.defaultFontPixelWidth
            width:              ScreenTools.defaultFontPixelWidth * 46
            height:             _panelContent.height + ScreenTools.defaultFontPixelHeight * 2
            radius:             ScreenTools.defaultFontPixelWidth / 2
            color:              Qt.rgba(_pal.window.r, _pal.window.g, _pal.window.b, 0.9)
            visible:            root.mode !== "sets"

            ColumnLayout {
                id:                 _panelContent
                x:                  ScreenTools.defaultFontPixelHeight
                y:                  ScreenTools.defaultFontPixelHeight
                width:              parent.width - ScreenTools.defaultFontPixelHeight * 2
                spacing:            ScreenTools.defaultFontPixelHeight / 2

                // --- A new set
                ColumnLayout {
                    objectName:         "addPanel"
                    Layout.fillWidth:   true
                    visible:            root.mode === "add"
                    spacing:            ScreenTools.defaultFontPixelHeight / 2

                    VntLabel { text: qsTr("New tile set for the area in view"); font.bold: true }
                    VntLabel { text: qsTr("Name:") }
                    VntTextField {
                        id:                 _nameField
                        objectName:         "tileSetNameField"
                        Layout.fillWidth:   true
                    }
                    VntLabel { text: qsTr("Map type:") }
                    VntComboBox {
                        id:                 _mapType
                        objectName:         "mapTypeCombo"
                        Layout.fillWidth:   true
                        model:              root.manager ? root.manager.mapList : []
                        Component.onCompleted: {
                            var index = root.flightMapSettings
                                    ? find(root.flightMapSettings.mapProvider.rawValue + " " + root.flightMapSettings.mapType.rawValue) : -1
                            currentIndex = index >= 0 ? index : 0
                        }
                        onCurrentIndexChanged: Qt.callLater(root.updateEstimate)
                    }
                    VntCheckBox {
                        objectName:     "fetchElevationCheck"
                        text:           qsTr("Fetch elevation data")
                        checked:        root.manager && root.manager.fetchElevation
                        onClicked:      { root.manager.fetchElevation = checked; root.updateEstimate() }
                    }
                    GridLayout {
                        Layout.fillWidth:   true
                        columns:            3
                        VntLabel { text: qsTr("Min Zoom:") }
                        VntSlider {
                            id:                 _minZoom
                            Layout.fillWidth:   true
                            from:               1
                            to:                 20
                            stepSize:           1
                            value:              root.offlineSettings ? root.offlineSettings.minZoomLevelDownload.rawValue : 13
                            onMoved:            root.updateEstimate()
                        }
                        VntLabel { text: Math.round(_minZoom.value) }
                        VntLabel { text: qsTr("Max Zoom:") }
                        VntSlider {
                            id:                 _maxZoom
                            Layout.fillWidth:   true
                            from:               1
                            to:                 20
                            stepSize:           1
                            value:              root.offlineSettings ? root.offlineSettings.maxZoomLevelDownload.rawValue : 19
                            onMoved:            root.updateEstimate()
                        }
                        VntLabel { text: Math.round(_maxZoom.value) }
                    }
                    VntLabel {
                        objectName:     "offlineMapEstimate"
                        text:           root.manager ? qsTr("Est Size:") + " " + root.manager.tileSizeStr + " ("
                                                       + root.manager.tileCountStr + qsTr(" tiles") + ")" : ""
                    }
                    VntLabel {
                        objectName:         "tooManyTiles"
                        Layout.preferredWidth: _panelContent.width
                        wrapMode:           Text.WordWrap
                        visible:            root._tooManyTiles
                        color:              _pal.warningText
                        text:               qsTr("Too many tiles: at most %1 per set. Zoom in or lower the maximum zoom.").arg(root._maxTiles)
                    }
                    VntLabel {
                        id:                 _addError
                        objectName:         "addTileSetError"
                        Layout.preferredWidth: _panelContent.width
                        wrapMode:           Text.WordWrap
                        visible:            text !== ""
                        color:              _pal.warningText
                    }
                    RowLayout {
                        VntButton {
                            objectName:     "downloadButton"
                            text:           qsTr("Download")
                            enabled:        root.manager && root.manager.tileCount > 0 && !root._tooManyTiles
                            onClicked:      root.startDownload()
                        }
                        VntButton {
                            text:           qsTr("Cancel")
                            onClicked:      root.closePanel()
                        }
                    }
                }

                // --- One set
                ColumnLayout {
                    objectName:         "setPanel"
                    Layout.fillWidth:   true
                    visible:            root.mode === "set" && root.currentSet !== null
                    spacing:            ScreenTools.defaultFontPixelHeight / 4

                    readonly property var set: root.currentSet

                    VntLabel {
                        text:           parent.set ? (parent.set.defaultSet ? qsTr("System Wide Tile Cache") : parent.set.name) : ""
                        font.bold:      true
                    }
                    GridLayout {
                        Layout.fillWidth:   true
                        columns:            2
                        readonly property var set: root.currentSet
                        VntLabel { text: qsTr("Map type:"); visible: parent.set && !parent.set.defaultSet }
                        VntLabel { text: parent.set ? parent.set.mapTypeStr : ""; visible: parent.set && !parent.set.defaultSet }
                        VntLabel { text: qsTr("Zoom levels:"); visible: parent.set && !parent.set.defaultSet }
                        VntLabel { text: parent.set ? parent.set.minZoom + " - " + parent.set.maxZoom : ""; visible: parent.set && !parent.set.defaultSet }
                        VntLabel { text: qsTr("Total:") }
                        VntLabel { text: parent.set ? parent.set.totalTileCountStr + " (" + parent.set.totalTilesSizeStr + ")" : "" }
                        VntLabel { text: qsTr("Unique:"); visible: parent.set && !parent.set.defaultSet }
                        VntLabel { text: parent.set ? parent.set.uniqueTileCountStr + " (" + parent.set.uniqueTileSizeStr + ")" : ""; visible: parent.set && !parent.set.defaultSet }
                        VntLabel { text: qsTr("Downloaded:") }
                        VntLabel {
                            objectName: "setDownloadStatus"
                            text:       parent.set ? parent.set.savedTileCountStr + " (" + parent.set.downloadStatus + ")" : ""
                        }
                        VntLabel { text: qsTr("Errors:"); visible: parent.set && parent.set.errorCount > 0 }
                        VntLabel { text: parent.set ? parent.set.errorCountStr : ""; visible: parent.set && parent.set.errorCount > 0; color: _pal.warningText }
                    }
                    RowLayout {
                        visible:    parent.set && !parent.set.defaultSet
                        VntTextField {
                            id:                 _renameField
                            objectName:         "renameField"
                            Layout.fillWidth:   true
                            placeholderText:    qsTr("New name")
                        }
                        VntButton {
                            text:       qsTr("Rename")
                            enabled:    _renameField.text.trim() !== ""
                            onClicked:  { root.manager.renameTileSet(root.currentSet, _renameField.text.trim()); _renameField.text = "" }
                        }
                    }
                    RowLayout {
                        VntButton {
                            objectName: "pauseButton"
                            text:       qsTr("Pause")
                            visible:    root.currentSet && root.currentSet.downloading
                            onClicked:  root.currentSet.cancelDownloadTask()
                        }
                        VntButton {
                            objectName: "resumeButton"
                            text:       qsTr("Resume Download")
                            visible:    root.currentSet && !root.currentSet.defaultSet && !root.currentSet.downloading
                                        && !root.currentSet.complete
                            onClicked:  root.currentSet.resumeDownloadTask()
                        }
                        VntButton {
                            objectName: "deleteButton"
                            text:       root.currentSet && root.currentSet.defaultSet ? qsTr("Delete All") : qsTr("Delete")
                            onClicked:  _confirmDelete.visible = true
                        }
                        VntButton {
                            text:       qsTr("Close")
                            onClicked:  root.closePanel()
                        }
                    }
                    VntLabel {
                        id:                 _confirmDelete
                        objectName:         "confirmDelete"
                        Layout.preferredWidth: _panelContent.width
                        wrapMode:           Text.WordWrap
                        visible:            false
                        color:              _pal.warningText
                        text:               root.currentSet && root.currentSet.defaultSet
                                            ? qsTr("This removes every cached tile, your own tile sets included.")
                                            : qsTr("This removes the set and the tiles no other set holds.")
                    }
                    RowLayout {
                        visible: _confirmDelete.visible
                        VntButton {
                            objectName: "confirmDeleteButton"
                            text:       qsTr("Delete")
                            onClicked:  { _confirmDelete.visible = false; root.manager.deleteTileSet(root.currentSet); root.closePanel() }
                        }
                        VntButton {
                            text:       qsTr("Keep")
                            onClicked:  _confirmDelete.visible = false
                        }
                    }
                }

                // --- Export
                ColumnLayout {
                    objectName:         "exportPanel"
                    Layout.fillWidth:   true
                    visible:            root.mode === "export"
                    VntLabel { text: qsTr("Export tile sets"); font.bold: true }
                    Repeater {
                        model: root.mode === "export" && root.manager ? root.manager.tileSets : null
                        VntCheckBox {
                            text:       object.defaultSet ? qsTr("System Wide Tile Cache") : object.name
                            checked:    object.selected
                            onClicked:  object.selected = checked
                        }
                    }
                    RowLayout {
                        VntButton { text: qsTr("Select All");  onClicked: root.manager.selectAll() }
                        VntButton { text: qsTr("Select None"); onClicked: root.manager.selectNone() }
                    }
                    RowLayout {
                        VntButton {
                            objectName: "exportButton"
                            text:       qsTr("Export...")
                            enabled:    root.manager && root.manager.selectedCount > 0 && !root._busy
                            onClicked:  _exportDialog.openForSave()
                        }
                        VntButton { text: qsTr("Close"); enabled: !root._busy; onClicked: root.closePanel() }
                    }
                }

                // --- Import
                ColumnLayout {
                    objectName:         "importPanel"
                    Layout.fillWidth:   true
                    visible:            root.mode === "import"
                    VntLabel { text: qsTr("Import tile sets"); font.bold: true }
                    VntRadioButton {
                        text:       qsTr("Append to existing sets")
                        checked:    root.manager && !root.manager.importReplace
                        onClicked:  root.manager.importReplace = false
                    }
                    VntRadioButton {
                        objectName: "importReplaceRadio"
                        text:       qsTr("Replace existing sets")
                        checked:    root.manager && root.manager.importReplace
                        onClicked:  root.manager.importReplace = true
                    }
                    RowLayout {
                        VntButton {
                            objectName: "importButton"
                            text:       qsTr("Import...")
                            enabled:    !root._busy
                            onClicked:  _importDialog.openForLoad()
                        }
                        VntButton { text: qsTr("Close"); enabled: !root._busy; onClicked: root.closePanel() }
                    }
                }

                // Progress and outcome of an export or import.
                VntProgressBar {
                    Layout.fillWidth:   true
                    visible:            (root.mode === "export" || root.mode === "import") && root._busy
                    value:              root.manager ? root.manager.actionProgress / 100 : 0
                    showValue:          true
                }
                VntLabel {
                    objectName:         "actionDone"
                    visible:            (root.mode === "export" || root.mode === "import") && root.manager
                                        && root.manager.importAction === VntMapEngineManager.ActionDone
                    text:               root.mode === "export" ? qsTr("Tile sets exported.") : qsTr("Tile sets imported.")
                }
            }
        }

        // The last error of the map cache.
        Rectangle {
            objectName:         "offlineMapError"
            anchors.left:       parent.left
            anchors.bottom:     parent.bottom
            anchors.margins:    ScreenTools.defaultFontPixelWidth
            width:              Math.min(parent.width - ScreenTools.defaultFontPixelWidth * 2, _errorText.implicitWidth + ScreenTools.defaultFontPixelWidth * 4)
            height:             _errorText.implicitHeight + ScreenTools.defaultFontPixelHeight
            color:              Qt.rgba(_pal.window.r, _pal.window.g, _pal.window.b, 0.9)
            visible:            _errorText.text !== ""
            VntLabel {
                id:                 _errorText
                anchors.centerIn:   parent
                width:              parent.width - ScreenTools.defaultFontPixelWidth * 2
                wrapMode:           Text.WordWrap
                color:              _pal.warningText
                text:               root.manager ? root.manager.errorMessage : ""
            }
            MouseArea {
                anchors.fill:   parent
                onClicked:      parent.visible = false
            }
        }
    }

    VntFileDialog {
        id:             _exportDialog
        title:          qsTr("Export Tile Sets")
        nameFilters:    [ qsTr("Tile Sets (*.vnttiledb)") ]
        selectExisting: false
        onAcceptedForSave: root.manager.exportSets(file)
    }

    VntFileDialog {
        id:             _importDialog
        title:          qsTr("Import Tile Sets")
        nameFilters:    [ qsTr("Tile Sets (*.vnttiledb)") ]
        onAcceptedForLoad: root.manager.importSets(file)
    }
}
