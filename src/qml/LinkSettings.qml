import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The saved links: each with its kind and state, and add, edit, delete,
// connect and disconnect. Adding and editing work on a copy that the link
// manager takes over (and saves) only when the operator presses "OK"; the
// page of the link's kind edits the copy's own settings.
Rectangle {
    id:     root
    color:  _vntPal.window

    readonly property var linkManager: Vantora.linkManager
    // The configuration selected in the list.
    property var selected: null

    // The kinds a new link may have, with the link manager's type numbers.
    readonly property var linkKinds: [
        { type: 1, name: qsTr("UDP") },
        { type: 2, name: qsTr("TCP") },
        { type: 0, name: qsTr("Serial") },
        { type: 3, name: qsTr("Log Replay") },
    ]

    function kindName(type) {
        for (var i = 0; i < linkKinds.length; i++) {
            if (linkKinds[i].type === type) {
                return linkKinds[i].name
            }
        }
        return ""
    }

    // Opens the editor on a new configuration of kind type.
    function addLink(type) {
        var config = linkManager.createConfiguration(type, "Unnamed")
        if (config) {
            _editor.open(config, null)
        }
        return config
    }

    // Opens the editor on a copy of config.
    function editLink(config) {
        var copy = linkManager.startConfigurationEditing(config)
        if (copy) {
            _editor.open(copy, config)
        }
        return copy
    }

    function connectLink(config) {
        if (config && !config.link) {
            linkManager.createConnectedLink(config)
        }
    }

    function disconnectLink(config) {
        if (config && config.link) {
            config.link.disconnect()
        }
    }

    function deleteLink(config) {
        if (config) {
            if (selected === config) {
                selected = null
            }
            linkManager.removeConfiguration(config)
        }
    }

    VntPalette { id: _vntPal }

    ColumnLayout {
        anchors.fill:       parent
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        spacing:            ScreenTools.defaultFontPixelHeight / 2
        visible:            !_editor.visible

        VntLabel {
            text:           qsTr("Comm Links")
            font.bold:      true
            font.pointSize: ScreenTools.mediumFontPointSize
        }

        VntLabel {
            visible:    _linkList.count === 0
            text:       qsTr("No links are saved. Add one below.")
        }

        VntListView {
            id:                 _linkList
            objectName:         "linkList"
            Layout.fillWidth:   true
            Layout.fillHeight:  true
            clip:               true
            spacing:            ScreenTools.defaultFontPixelHeight / 4
            model:              root.linkManager ? root.linkManager.linkConfigurations : null

            delegate: Rectangle {
                objectName: "linkRow_" + object.name
                width:      ListView.view.width
                height:     _rowLayout.implicitHeight + ScreenTools.defaultFontPixelHeight / 2
                radius:     ScreenTools.defaultFontPixelWidth / 2
                color:      root.selected === object ? _vntPal.buttonHighlight : _vntPal.windowShade
                visible:    !object.dynamic

                MouseArea {
                    anchors.fill:   parent
                    onClicked:      root.selected = object
                    onDoubleClicked: root.editLink(object)
                }

                RowLayout {
                    id:                     _rowLayout
                    anchors.left:           parent.left
                    anchors.right:          parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins:        ScreenTools.defaultFontPixelWidth

                    VntLabel {
                        Layout.fillWidth:   true
                        elide:              Text.ElideRight
                        color:              root.selected === object ? _vntPal.buttonHighlightText : _vntPal.text
                        text:               object.name
                    }
                    VntLabel {
                        color:  root.selected === object ? _vntPal.buttonHighlightText : _vntPal.text
                        text:   root.kindName(object.linkType) + (object.autoConnect ? qsTr(", automatic") : "")
                    }
                    LinkStateLabel {
                        objectName:         "linkState"
                        config:             object
                        highlighted:        root.selected === object
                        highlightedColor:   _vntPal.buttonHighlightText
                    }
                }
            }
        }

        RowLayout {
            spacing: ScreenTools.defaultFontPixelWidth

            VntComboBox {
                id:             _kindCombo
                objectName:     "linkKindCombo"
                model:          root.linkKinds.map(function(kind) { return kind.name })
                sizeToContents: true
            }
            VntButton {
                objectName: "addLinkButton"
                text:       qsTr("Add")
                onClicked:  root.addLink(root.linkKinds[_kindCombo.currentIndex].type)
            }
            VntButton {
                objectName: "editLinkButton"
                text:       qsTr("Edit")
                enabled:    root.selected !== null
                onClicked:  root.editLink(root.selected)
            }
            VntButton {
                objectName: "deleteLinkButton"
                text:       qsTr("Delete")
                enabled:    root.selected !== null
                onClicked:  _deleteConfirm.open()
            }
            VntButton {
                objectName: "connectLinkButton"
                text:       qsTr("Connect")
                enabled:    root.selected !== null && !root.selected.link
                onClicked:  root.connectLink(root.selected)
            }
            VntButton {
                objectName: "disconnectLinkButton"
                text:       qsTr("Disconnect")
                enabled:    root.selected !== null && root.selected.link !== null
                onClicked:  root.disconnectLink(root.selected)
            }
        }
    }

    // Asks before a link is deleted.
    Popup {
        id:                 _deleteConfirm
        anchors.centerIn:   parent
        modal:              true
        focus:              true
        padding:            ScreenTools.defaultFontPixelWidth

        background: Rectangle {
            color:          _vntPal.window
            border.color:   _vntPal.text
            radius:         ScreenTools.defaultFontPixelWidth / 2
        }

        contentItem: ColumnLayout {
            VntLabel {
                text: root.selected ? qsTr("Delete the link \"%1\"?").arg(root.selected.name) : ""
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                VntButton {
                    text:       qsTr("Delete")
                    onClicked: {
                        _deleteConfirm.close()
                        root.deleteLink(root.selected)
                    }
                }
                VntButton {
                    text:       qsTr("Cancel")
                    onClicked:  _deleteConfirm.close()
                }
            }
        }
    }

    // The editor of a new or copied configuration.
    Item {
        id:             _editor
        objectName:     "linkEditor"
        anchors.fill:   parent
        anchors.margins: ScreenTools.defaultFontPixelWidth
        visible:        config !== null

        // The configuration being edited (a new one or a copy) and, when
        // editing, the saved one it came from.
        property var    config:     null
        property var    original:   null
        property string error:      ""

        function open(newConfig, originalConfig) {
            error = ""
            original = originalConfig
            config = newConfig
        }

        // Checks the fields; hands the configuration to the link manager.
        function accept() {
            if (!config) {
                return false
            }
            if (_nameField.text.trim() === "") {
                error = qsTr("The link needs a name.")
                return false
            }
            var pageError = _kindPage.item && _kindPage.item.validate ? _kindPage.item.validate() : ""
            if (pageError !== "") {
                error = pageError
                return false
            }
            config.name = _nameField.text.trim()
            config.autoConnect = _autoConnectCheck.checked
            config.highLatency = _highLatencyCheck.checked
            if (_kindPage.item && _kindPage.item.apply) {
                _kindPage.item.apply()
            }
            var edited = config
            var original = _editor.original
            config = null
            _editor.original = null
            if (original) {
                root.linkManager.endConfigurationEditing(original, edited)
            } else {
                root.linkManager.endCreateConfiguration(edited)
                root.selected = edited
            }
            return true
        }

        function cancel() {
            if (config) {
                var abandoned = config
                config = null
                original = null
                root.linkManager.cancelConfigurationEditing(abandoned)
            }
        }

        // A page left while editing drops the copy.
        Component.onDestruction: cancel()

        VntFlickable {
            anchors.fill:   parent
            clip:           true
            contentHeight:  _editorColumn.implicitHeight
            contentWidth:   width

            ColumnLayout {
                id:         _editorColumn
                width:      parent.width
                spacing:    ScreenTools.defaultFontPixelHeight / 2

                VntLabel {
                    text:           _editor.config ? _editor.config.settingsTitle : ""
                    font.bold:      true
                    font.pointSize: ScreenTools.mediumFontPointSize
                }

                GridLayout {
                    columns:        2
                    columnSpacing:  ScreenTools.defaultFontPixelWidth

                    VntLabel { text: qsTr("Name:") }
                    VntTextField {
                        borderColor:            _fieldPal.text
                        id:                     _nameField
                        objectName:             "linkNameField"
                        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 32
                        text:                   _editor.config && _editor.config.name !== "Unnamed" ? _editor.config.name : ""
                        placeholderText:        qsTr("Enter a name")
                    }
                    Item { width: 1; height: 1 }
                    VntCheckBox {
                        id:         _autoConnectCheck
                        objectName: "linkAutoConnectCheck"
                        text:       qsTr("Automatically Connect on Start")
                        checked:    _editor.config ? _editor.config.autoConnect : false
                    }
                    Item { width: 1; height: 1 }
                    VntCheckBox {
                        id:         _highLatencyCheck
                        text:       qsTr("High Latency")
                        checked:    _editor.config ? _editor.config.highLatency : false
                    }
                }

                Loader {
                    id:                 _kindPage
                    objectName:         "linkKindPage"
                    Layout.fillWidth:   true
                    source:             _editor.config ? _editor.config.settingsURL : ""
                    onLoaded:           item.linkConfig = Qt.binding(function() { return _editor.config })
                }

                VntLabel {
                    objectName: "linkEditorError"
                    visible:    _editor.error !== ""
                    color:      _vntPal.colorRed
                    text:       _editor.error
                }

                RowLayout {
                    spacing: ScreenTools.defaultFontPixelWidth
                    VntButton {
                        objectName: "linkOkButton"
                        text:       qsTr("OK")
                        onClicked:  _editor.accept()
                    }
                    VntButton {
                        objectName: "linkCancelButton"
                        text:       qsTr("Cancel")
                        onClicked:  _editor.cancel()
                    }
                }
            }
        }
    }

    // Frames of the text fields, readable on both themes.
    VntPalette { id: _fieldPal }
}
