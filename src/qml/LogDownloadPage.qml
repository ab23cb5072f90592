import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The log download page: the vehicle's onboard logs in a table (a click
// selects a row, Ctrl or Shift adds to the selection), and the buttons that
// list, download, erase and cancel.
AnalyzePage {
    id:                 root
    pageName:           qsTr("Log Download")
    pageDescription:    qsTr("Log Download allows you to download binary log files from your vehicle. Click Refresh to get list of available logs.")

    readonly property var _activeVehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property var _appSettings:   Vantora.settingsManager ? Vantora.settingsManager.appSettings : null
    readonly property bool _busy:         logController.requestingList || logController.downloadingLogs

    LogDownloadController { id: logController }
    VntPalette { id: _vntPal }

    // Bumped whenever the controller changes the selection, so the rows read it again.
    property int _selectionSerial: 0
    Connections {
        target:             logController
        function onSelectionChanged() { root._selectionSerial++ }
    }

    function _showMessage(title, text) {
        var window = root.Window.window
        if (window && window.showMessageDialog) {
            window.showMessageDialog(title, text)
        } else {
            console.log("Message dialog:", title, "-", text)
        }
    }

    function refresh() {
        if (!_activeVehicle || _activeVehicle.isOfflineEditingVehicle) {
            _showMessage(qsTr("Log Refresh"), qsTr("You must be connected to a vehicle in order to download logs."))
            return false
        }
        logController.refresh()
        return true
    }

    // Selects row alone, or adds it (Ctrl) or the range from the last clicked row (Shift).
    property int _anchorRow: -1
    function selectRow(row, modifiers) {
        var model = logController.model
        if (modifiers & Qt.ShiftModifier && _anchorRow >= 0) {
            model.selectOnly(Math.min(_anchorRow, row), Math.max(_anchorRow, row))
        } else if (modifiers & Qt.ControlModifier) {
            model.get(row).selected = !model.get(row).selected
            _anchorRow = row
        } else {
            model.selectOnly(row, row)
            _anchorRow = row
        }
        _selectionSerial++
    }

    function _folderPath(url) {
        var text = String(url)
        return text.startsWith("file://") ? decodeURIComponent(text.substring(text.startsWith("file:///") && text.charAt(9) === ":" ? 8 : 7)) : text
    }

    pageComponent: Component {
        RowLayout {
            spacing: ScreenTools.defaultFontPixelWidth

            Rectangle {
                Layout.fillWidth:   true
                Layout.fillHeight:  true
                color:              "transparent"
                border.color:       _vntPal.text
                border.width:       1

                ColumnLayout {
                    anchors.fill:       parent
                    anchors.margins:    1
                    spacing:            0

                    Row {
                        id:                 _headerRow
                        Layout.fillWidth:   true
                        readonly property real unit: ScreenTools.defaultFontPixelWidth
                        Repeater {
                            model: [ { "title": qsTr("Id"),     "width": 6 },
                                     { "title": qsTr("Date"),   "width": 34 },
                                     { "title": qsTr("Size"),   "width": 18 },
                                     { "title": qsTr("Status"), "width": 22 } ]
                            VntLabel {
                                width:          modelData.width * _headerRow.unit
                                leftPadding:    _headerRow.unit / 2
                                text:           modelData.title
                                font.bold:      true
                            }
                        }
                    }

                    ListView {
                        id:                 _table
                        objectName:         "logTable"
                        Layout.fillWidth:   true
                        Layout.fillHeight:  true
                        clip:               true
                        model:              logController.model

                        delegate: Rectangle {
                            id:         _row
                            objectName: "logRow_" + index
                            width:      _table.width
                            height:     ScreenTools.defaultFontPixelHeight * 1.6
                            readonly property var  entry:    logEntry
                            readonly property bool selected: root._selectionSerial >= 0 && entry && entry.selected
                            color:      selected ? _vntPal.buttonHighlight : (index % 2 ? _vntPal.windowShade : "transparent")

                            Row {
                                anchors.verticalCenter: parent.verticalCenter
                                Repeater {
                                    model: [ { "width": 6,  "text": _row.entry ? String(_row.entry.id) : "" },
                                             { "width": 34, "text": _row.entry && _row.entry.received && _row.entry.time.getUTCFullYear() >= 2010
                                                                    ? _row.entry.time.toLocaleString(Qt.locale(), Locale.ShortFormat) : qsTr("Date Unknown") },
                                             { "width": 18, "text": _row.entry ? _row.entry.sizeStr : "" },
                                             { "width": 22, "text": _row.entry ? _row.entry.status : "" } ]
                                    VntLabel {
                                        width:          modelData.width * _headerRow.unit
                                        leftPadding:    _headerRow.unit / 2
                                        elide:          Text.ElideRight
                                        text:           modelData.text
                                        color:          _row.selected ? _vntPal.buttonHighlightText : _vntPal.text
                                    }
                                }
                            }
                            MouseArea {
                                anchors.fill:   parent
                                enabled:        !logController.downloadingLogs
                                onClicked:      root.selectRow(index, mouse.modifiers)
                            }
                        }
                    }
                }
            }

            // A layout fills by default: without this the buttons took the
            // whole width and squeezed the table to nothing.
            ColumnLayout {
                Layout.alignment:       Qt.AlignTop
                Layout.fillWidth:       false
                Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 16
                spacing:                ScreenTools.defaultFontPixelHeight / 2

                VntButton {
                    objectName:         "refreshButton"
                    Layout.fillWidth:   true
                    text:               qsTr("Refresh")
                    enabled:            !root._busy
                    onClicked:          root.refresh()
                }
                VntButton {
                    objectName:         "downloadButton"
                    Layout.fillWidth:   true
                    text:               qsTr("Download")
                    // Asked of the model: a loop here over tens of thousands
                    // of entries held the window for a third of a second
                    // whenever the list ended or the selection changed.
                    enabled:            !root._busy && root._selectionSerial >= 0 && logController.model.anySelected()
                    onClicked:          _folderDialog.openForLoad()
                }
                VntButton {
                    objectName:         "eraseAllButton"
                    Layout.fillWidth:   true
                    text:               qsTr("Erase All")
                    enabled:            !root._busy && logController.model.count > 0
                    onClicked:          _eraseConfirm.open()
                }
                VntButton {
                    objectName:         "cancelButton"
                    Layout.fillWidth:   true
                    text:               qsTr("Cancel")
                    enabled:            root._busy
                    onClicked:          logController.cancel()
                }
            }

            VntFileDialog {
                id:             _folderDialog
                title:          qsTr("Select save directory")
                selectFolder:   true
                folder:         root._appSettings ? root._appSettings.logSavePath : ""
                onAcceptedForLoad: {
                    logController.download(root._folderPath(file))
                    close()
                }
            }

            Dialog {
                id:                 _eraseConfirm
                objectName:         "eraseAllConfirm"
                parent:             Overlay.overlay
                x:                  parent ? (parent.width - width) / 2 : 0
                y:                  parent ? (parent.height - height) / 2 : 0
                modal:              true
                focus:              true
                title:              qsTr("Delete All Log Files")
                standardButtons:    Dialog.Yes | Dialog.No
                VntLabel {
                    text: qsTr("All log files will be erased permanently. Is this really what you want?")
                }
                onAccepted: logController.eraseAll()
            }
        }
    }
}
