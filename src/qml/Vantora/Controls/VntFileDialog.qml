import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Vantora 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The station's file dialog: the platform dialog, or the station's own load
// and save dialogs when the core plugin asks for the mobile file dialog.
// acceptedForLoad and acceptedForSave hand over a local path.
Item {
    id:         root
    visible:    false

    property string folder
    property var    nameFilters: []
    property string title
    property bool   selectExisting: true
    property bool   selectFolder:   false

    signal acceptedForLoad(string file)
    signal acceptedForSave(string file)
    signal rejected()

    property var _extensions: []

    property bool _mobileDialog: Vantora.corePlugin && Vantora.corePlugin.options.useMobileFileDialog && folder !== ""

    function openForLoad() {
        if (_mobileDialog) {
            _openMobile(_mobileLoadComponent)
        } else {
            _platformDialog.forSave = false
            _platformDialog.selectExisting = true
            _platformDialog.folder = _folderUrl()
            _platformDialog.open()
            // The platform dialog shows the process's working folder when it
            // opens: the folder is given again once it is open.
            _platformDialog.folder = _folderUrl()
        }
    }

    function openForSave() {
        if (_mobileDialog) {
            _openMobile(_mobileSaveComponent)
        } else {
            _platformDialog.forSave = true
            _platformDialog.selectExisting = false
            _platformDialog.folder = _folderUrl()
            _platformDialog.open()
            // The platform dialog shows the process's working folder when it
            // opens: the folder is given again once it is open.
            _platformDialog.folder = _folderUrl()
        }
    }

    // The folder as a URL: "file://" and an absolute path ("/home/...", or
    // "C:/..." after a third slash). Set again at each opening, so the dialog
    // opens in the folder of its kind rather than where it was last. Each
    // name is percent-encoded: a "#", "?" or "%" in a folder name would
    // otherwise end the path or be decoded, and the dialog would open in the
    // process's working folder instead.
    function _folderUrl() {
        if (root.folder === "") {
            return ""
        }
        var path = root.folder.replace(/\\/g, "/")
        var names = path.split("/")
        for (var i = 0; i < names.length; i++) {
            names[i] = encodeURIComponent(names[i]).replace(/%3A/gi, ":")
        }
        var encoded = names.join("/")
        return path.charAt(0) === "/" ? "file://" + encoded : "file:///" + encoded
    }

    function close() {
        _platformDialog.close()
        if (_mobileContainer) {
            _mobileContainer.close()
        }
    }

    property var _mobileContainer: null

    function _openMobile(component) {
        var window = root.Window.window
        _mobileContainer = _containerComponent.createObject(window ? window.contentItem : root, { "dialogComponent": component })
        _mobileContainer.open()
    }

    // The patterns of each filter: those inside parentheses, else the whole filter.
    function _updateExtensions() {
        var extensions = []
        for (var i = 0; i < nameFilters.length; i++) {
            var filter = String(nameFilters[i])
            var match = filter.match(/\(([^)]*)\)/)
            var patterns = (match ? match[1] : filter).split(" ")
            for (var j = 0; j < patterns.length; j++) {
                var pattern = patterns[j]
                if (pattern === "") {
                    continue
                }
                if (_mobileDialog && (pattern === "*" || pattern === "*.*")) {
                    continue
                }
                extensions.push(pattern)
            }
        }
        _extensions = extensions
    }

    Component.onCompleted: _updateExtensions()
    onNameFiltersChanged:  _updateExtensions()

    VntFileDialogController { id: _controller }
    VntPalette { id: _vntPal }

    Component {
        id: _containerComponent
        VntPopupDialogContainer { }
    }

    Dialogs.FileDialog {
        id:             _platformDialog
        folder:         root._folderUrl()
        title:          root.title
        nameFilters:    root.nameFilters
        selectFolder:   root.selectFolder
        property bool forSave: false

        onAccepted: {
            var file = _controller.urlToLocalFile(fileUrl)
            if (forSave) {
                root.acceptedForSave(file)
            } else {
                root.acceptedForLoad(file)
            }
        }
        onRejected: root.rejected()
    }

    Component {
        id: _mobileLoadComponent

        VntPopupDialog {
            title:      root.title
            buttons:    Dialog.Cancel

            function reject() { root.rejected(); hideDialog() }

            property var _files: _controller.getFiles(root.folder, root._extensions)

            ColumnLayout {
                width:      ScreenTools.defaultFontPixelWidth * 40
                spacing:    ScreenTools.defaultFontPixelHeight / 2

                VntLabel { text: qsTr("Path: %1").arg(_controller.fullFolderPathToShortMobilePath(root.folder)) }
                VntLabel { text: qsTr("No files"); visible: _files.length === 0 }

                Repeater {
                    model: _files
                    FileButton {
                        text:               modelData
                        Layout.fillWidth:   true
                        onClicked: {
                            hideDialog()
                            root.acceptedForLoad(root.folder + "/" + modelData)
                        }
                        onHamburgerClicked: _deleteMenu.popup()

                        VntMenu {
                            id: _deleteMenu
                            VntMenuItem {
                                text: qsTr("Delete")
                                onTriggered: {
                                    _controller.deleteFile(root.folder + "/" + modelData)
                                    _files = _controller.getFiles(root.folder, root._extensions)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: _mobileSaveComponent

        VntPopupDialog {
            id:         _saveDialog
            title:      root.title
            buttons:    Dialog.Cancel | Dialog.Ok

            property var  _files:            _controller.getFiles(root.folder, root._extensions)
            property bool _replaceWarning:   false

            function reject() { root.rejected(); hideDialog() }

            function accept() {
                if (_nameField.text === "") {
                    return
                }
                var file = _controller.fullyQualifiedFilename(root.folder, _nameField.text, root._extensions)
                if (_controller.fileExists(file) && !_replaceWarning) {
                    _replaceWarning = true
                    return
                }
                root.acceptedForSave(file)
                hideDialog()
            }

            ColumnLayout {
                width:      ScreenTools.defaultFontPixelWidth * 40
                spacing:    ScreenTools.defaultFontPixelHeight / 2

                VntLabel { text: qsTr("New file name:") }
                VntTextField {
                    id:                 _nameField
                    objectName:         "fileNameField"
                    Layout.fillWidth:   true
                    onTextChanged:      _saveDialog._replaceWarning = false
                }
                VntLabel {
                    text:               qsTr("File names must end with .%1 file extension. If missing it will be added.").arg(root._extensions.join(", "))
                    wrapMode:           Text.WordWrap
                    Layout.fillWidth:   true
                }
                VntLabel {
                    objectName:         "replaceWarning"
                    text:               qsTr("The file %1 exists. Click Save again to replace it.").arg(_nameField.text)
                    color:              _vntPal.warningText
                    visible:            _saveDialog._replaceWarning
                    wrapMode:           Text.WordWrap
                    Layout.fillWidth:   true
                }
                SectionHeader {
                    text:               qsTr("Save to existing file:")
                    visible:            _files.length > 0
                    Layout.fillWidth:   true
                }
                Repeater {
                    model: _files
                    FileButton {
                        text:               modelData
                        Layout.fillWidth:   true
                        onClicked: {
                            hideDialog()
                            root.acceptedForSave(root.folder + "/" + modelData)
                        }
                        onHamburgerClicked: _deleteMenu.popup()

                        VntMenu {
                            id: _deleteMenu
                            VntMenuItem {
                                text: qsTr("Delete")
                                onTriggered: {
                                    _controller.deleteFile(root.folder + "/" + modelData)
                                    _files = _controller.getFiles(root.folder, root._extensions)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
