import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Vantora 1.0
import Vantora.Controllers 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The parameter editor of the active vehicle: the categories and groups at
// the left, the parameters of the chosen group (or of the search) at the
// right, a search field with a modified-only filter, and a tools menu that
// refreshes, resets, saves and loads parameters. A parameter opens its edit
// dialog when clicked. The controller reports file errors itself.
Item {
    id: root

    readonly property var  _activeVehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property real _margin:        ScreenTools.defaultFontPixelWidth / 2
    readonly property string _saveFolder:  Vantora.settingsManager && Vantora.settingsManager.appSettings
                                           ? Vantora.settingsManager.appSettings.parameterSavePath : ""

    ParameterEditorController {
        id:         controller
        objectName: "controller"
    }

    VntPalette { id: _vntPal; colorGroupEnabled: root.enabled }

    function _showDialog(component, properties) {
        var window = root.Window.window
        if (!window || !window.showPopupDialogFromComponent) {
            console.warn("ParameterEditor: no window to show the dialog in")
            return null
        }
        return window.showPopupDialogFromComponent(component, properties)
    }

    // Opens the edit dialog of fact; returns the dialog's frame.
    function showEditDialog(fact) {
        return _showDialog(_editDialogComponent, { "fact": fact })
    }

    function showResetConfirmation() {
        return _showDialog(_resetConfirmComponent, {})
    }

    function showDiffDialog() {
        return _showDialog(_diffDialogComponent, {})
    }

    // A group chosen by the operator ends any search.
    function _chooseGroup(category, group) {
        _searchField.text = ""
        controller.showModifiedOnly = false
        controller.currentCategory = category
        controller.currentGroup = group
    }

    function _loadFile(file) {
        if (controller.buildDiffFromFile(file)) {
            showDiffDialog()
        }
    }

    VntFileDialog {
        id:             _fileDialog
        objectName:     "fileDialog"
        folder:         root._saveFolder
        title:          qsTr("Parameter File")
        nameFilters:    [ qsTr("Parameter Files (*.params)"), qsTr("All Files (*)") ]
        onAcceptedForSave: controller.saveToFile(file)
        onAcceptedForLoad: root._loadFile(file)
    }

    VntMenu {
        id:         _toolsMenu
        objectName: "toolsMenu"

        VntMenuItem {
            text:           qsTr("Refresh")
            onTriggered:    controller.refresh()
        }
        VntMenuItem {
            text:           qsTr("Reset all to firmware's defaults")
            onTriggered:    root.showResetConfirmation()
        }
        VntMenuSeparator { }
        VntMenuItem {
            text:           qsTr("Load from file for review...")
            onTriggered:    _fileDialog.openForLoad()
        }
        VntMenuItem {
            text:           qsTr("Save to file...")
            onTriggered:    _fileDialog.openForSave()
        }
    }

    VntLabel {
        anchors.centerIn:   parent
        visible:            !root._activeVehicle
        text:               qsTr("Parameters are shown once a vehicle is connected.")
    }

    RowLayout {
        id:             _header
        anchors.top:    parent.top
        anchors.left:   parent.left
        anchors.right:  parent.right
        spacing:        ScreenTools.defaultFontPixelWidth
        visible:        !!root._activeVehicle

        VntLabel { text: qsTr("Search:") }
        VntTextField {
            id:                     _searchField
            objectName:             "searchField"
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 20
            // The field's default white frame vanishes on the light theme's window.
            borderColor:            _vntPal.text
            onTextChanged:          controller.searchText = text
        }
        VntButton {
            text:       qsTr("Clear")
            enabled:    _searchField.text !== ""
            onClicked:  _searchField.text = ""
        }
        VntCheckBox {
            objectName: "modifiedOnlyCheckBox"
            text:       qsTr("Show modified only")
            checked:    controller.showModifiedOnly
            // A click breaks the binding; the controller's flag stays the truth.
            onClicked: {
                controller.showModifiedOnly = checked
                checked = Qt.binding(function() { return controller.showModifiedOnly })
            }
        }
        Item { Layout.fillWidth: true }
        // A click leaves the keyboard in the search field: the menu, and
        // the dialog one of its tools opens, give it back there as they
        // close. Tab still reaches the button.
        VntButton {
            objectName:     "toolsButton"
            text:           qsTr("Tools")
            focusPolicy:    Qt.TabFocus
            onClicked:      _toolsMenu.popup()
        }
    }

    VntFlickable {
        id:                 _groupsFlickable
        anchors.top:        _header.bottom
        anchors.topMargin:  root._margin
        anchors.bottom:     parent.bottom
        anchors.left:       parent.left
        width:              ScreenTools.defaultFontPixelWidth * 22
        contentHeight:      _groupsColumn.height
        flickableDirection: Flickable.VerticalFlick
        clip:               true
        visible:            !!root._activeVehicle

        Column {
            id:         _groupsColumn
            width:      _groupsFlickable.width
            spacing:    root._margin

            Repeater {
                model: controller.categories

                Column {
                    id:         _categoryColumn
                    width:      _groupsColumn.width
                    spacing:    root._margin

                    readonly property var category: object

                    SectionHeader {
                        width:  parent.width
                        text:   _categoryColumn.category.name
                    }

                    Repeater {
                        model: category.groups

                        VntButton {
                            objectName: "groupButton_" + object.name
                            width:      parent.width
                            text:       object.name
                            checked:    controller.currentGroup === object
                            onClicked:  root._chooseGroup(_categoryColumn.category, object)
                        }
                    }
                }
            }
        }
    }

    VntListView {
        id:                 _parameterList
        objectName:         "parameterList"
        anchors.top:        _header.bottom
        anchors.topMargin:  root._margin
        anchors.bottom:     parent.bottom
        anchors.left:       _groupsFlickable.right
        anchors.leftMargin: ScreenTools.defaultFontPixelWidth
        anchors.right:      parent.right
        clip:               true
        visible:            !!root._activeVehicle
        model:              controller.parameters

        delegate: Rectangle {
            width:  _parameterList.width
            height: _row.height
            color:  index % 2 ? "transparent" : _vntPal.windowShade

            readonly property var fact: object

            Row {
                id:         _row
                spacing:    ScreenTools.defaultFontPixelWidth

                VntLabel {
                    width:  ScreenTools.defaultFontPixelWidth * 20
                    text:   fact.name
                    elide:  Text.ElideRight
                }
                VntLabel {
                    width:  ScreenTools.defaultFontPixelWidth * 20
                    text:   fact.enumOrValueString + (fact.units !== "" ? " " + fact.units : "")
                    color:  fact.defaultValueAvailable && !fact.valueEqualsDefault ? _vntPal.warningText : _vntPal.text
                    elide:  Text.ElideRight
                }
                VntLabel {
                    width:  Math.max(0, _parameterList.width - ScreenTools.defaultFontPixelWidth * 42)
                    text:   fact.shortDescription
                    elide:  Text.ElideRight
                }
            }

            MouseArea {
                anchors.fill:   parent
                onClicked:      root.showEditDialog(fact)
            }
        }
    }

    Component {
        id: _editDialogComponent
        ParameterEditorDialog { }
    }

    Component {
        id: _resetConfirmComponent

        VntPopupDialog {
            title:      qsTr("Reset All")
            buttons:    Dialog.Cancel | Dialog.Reset

            function accept() {
                controller.resetAllToDefaults()
                _hide()
            }

            VntLabel {
                width:      ScreenTools.defaultFontPixelWidth * 40
                wrapMode:   Text.WordWrap
                text:       qsTr("Select Reset to reset all parameters to their defaults.")
            }
        }
    }

    Component {
        id: _diffDialogComponent

        VntPopupDialog {
            title:      qsTr("Load Parameters")
            buttons:    Dialog.Cancel

            function reject() {
                controller.clearDiff()
                _hide()
            }

            ColumnLayout {
                spacing: root._margin

                VntLabel {
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 60
                    wrapMode:               Text.WordWrap
                    visible:                controller.diffList.count === 0
                    text:                   qsTr("The parameters in the file are the same as the vehicle's.")
                }
                VntLabel {
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 60
                    wrapMode:               Text.WordWrap
                    color:                  _vntPal.warningText
                    visible:                controller.diffOtherVehicle
                    text:                   qsTr("The file was saved from a different vehicle.")
                }
                VntLabel {
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 60
                    wrapMode:               Text.WordWrap
                    color:                  _vntPal.warningText
                    visible:                controller.diffMultipleComponents
                    text:                   qsTr("The file holds parameters of several components.")
                }

                GridLayout {
                    columns:        5
                    columnSpacing:  ScreenTools.defaultFontPixelWidth
                    visible:        controller.diffList.count > 0

                    VntLabel { text: qsTr("Load") }
                    VntLabel { text: qsTr("Name") }
                    VntLabel { text: qsTr("File") }
                    VntLabel { text: qsTr("Vehicle") }
                    VntLabel { text: qsTr("Units") }

                    Repeater {
                        model: controller.diffList

                        VntCheckBox {
                            Layout.row:     index + 1
                            Layout.column:  0
                            checked:        object.load
                            onClicked:      object.load = checked
                        }
                    }
                    Repeater {
                        model: controller.diffList
                        VntLabel {
                            Layout.row:     index + 1
                            Layout.column:  1
                            text:           controller.diffMultipleComponents ? object.componentId + ":" + object.name : object.name
                        }
                    }
                    Repeater {
                        model: controller.diffList
                        VntLabel {
                            Layout.row:     index + 1
                            Layout.column:  2
                            text:           object.fileValue
                        }
                    }
                    Repeater {
                        model: controller.diffList
                        VntLabel {
                            Layout.row:     index + 1
                            Layout.column:  3
                            text:           object.noVehicleValue ? qsTr("N/A") : object.vehicleValue
                        }
                    }
                    Repeater {
                        model: controller.diffList
                        VntLabel {
                            Layout.row:     index + 1
                            Layout.column:  4
                            text:           object.units
                        }
                    }
                }

                VntButton {
                    objectName: "sendDiffButton"
                    text:       qsTr("Send to Vehicle")
                    enabled:    controller.diffList.count > 0
                    onClicked: {
                        controller.sendDiff()
                        controller.clearDiff()
                        _hide()
                    }
                }
            }
        }
    }
}
