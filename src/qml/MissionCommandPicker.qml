import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Picks the command of a simple plan item from the mission command tree:
// the categories the vehicle knows, then the commands of the chosen category
// that the vehicle's firmware can fly. Fly-through commands are offered only
// where the plan allows them.
Popup {
    id:         root
    objectName: "missionCommandPicker"
    modal:      true
    focus:      true
    padding:    ScreenTools.defaultFontPixelWidth
    width:      ScreenTools.defaultFontPixelWidth * 50
    height:     Math.min(ScreenTools.defaultFontPixelHeight * 30, parent ? parent.height : 600)
    x:          parent ? (parent.width - width) / 2 : 0
    y:          parent ? (parent.height - height) / 2 : 0
    parent:     Overlay.overlay

    property var  missionItem
    property var  vehicle
    property bool showFlyThroughCommands: true

    signal commandPicked(int command)

    readonly property var _tree: Vantora.missionCommandTree
    property var _categories: []
    property var _commands: []

    function _reload() {
        _categories = _tree && vehicle ? _tree.categoriesForVehicle(vehicle) : []
        var current = missionItem && missionItem.category !== undefined ? missionItem.category : ""
        var index = _categories.indexOf(current)
        _categoryCombo.currentIndex = index >= 0 ? index : (_categories.length > 0 ? 0 : -1)
        _reloadCommands()
    }

    function _reloadCommands() {
        var category = _categoryCombo.currentIndex >= 0 ? _categories[_categoryCombo.currentIndex] : ""
        _commands = _tree && vehicle && category !== "" ? _tree.getCommandsForCategory(vehicle, category, showFlyThroughCommands) : []
    }

    onOpened: _reload()

    VntPalette { id: _vntPal }

    background: Rectangle {
        color:          _vntPal.window
        border.color:   _vntPal.text
        radius:         ScreenTools.defaultFontPixelWidth / 2
    }

    ColumnLayout {
        anchors.fill:   parent
        spacing:        ScreenTools.defaultFontPixelHeight / 2

        VntLabel {
            text:               qsTr("Select Mission Command")
            font.bold:          true
            Layout.fillWidth:   true
        }

        RowLayout {
            Layout.fillWidth: true
            VntLabel { text: qsTr("Category:") }
            VntComboBox {
                id:                 _categoryCombo
                objectName:         "commandCategoryCombo"
                model:              root._categories
                Layout.fillWidth:   true
                onActivated:        root._reloadCommands()
            }
        }

        ListView {
            id:                 _commandList
            objectName:         "commandList"
            Layout.fillWidth:   true
            Layout.fillHeight:  true
            clip:               true
            spacing:            ScreenTools.defaultFontPixelHeight / 4
            model:              root._commands

            delegate: Rectangle {
                width:  _commandList.width
                height: _commandColumn.height + ScreenTools.defaultFontPixelHeight / 2
                color:  _commandMouse.containsMouse ? _vntPal.buttonHighlight : _vntPal.windowShade
                radius: ScreenTools.defaultFontPixelWidth / 2

                Column {
                    id:                 _commandColumn
                    anchors.left:       parent.left
                    anchors.right:      parent.right
                    anchors.margins:    ScreenTools.defaultFontPixelWidth / 2
                    anchors.verticalCenter: parent.verticalCenter

                    VntLabel {
                        text:       modelData.friendlyName
                        font.bold:  true
                        color:      _commandMouse.containsMouse ? _vntPal.buttonHighlightText : _vntPal.text
                    }
                    VntLabel {
                        width:          parent.width
                        text:           modelData.description
                        wrapMode:       Text.WordWrap
                        font.pointSize: ScreenTools.smallFontPointSize
                        color:          _commandMouse.containsMouse ? _vntPal.buttonHighlightText : _vntPal.text
                    }
                }

                MouseArea {
                    id:             _commandMouse
                    anchors.fill:   parent
                    hoverEnabled:   true
                    onClicked: {
                        root.commandPicked(modelData.command)
                        root.close()
                    }
                }
            }
        }

        VntButton {
            text:               qsTr("Cancel")
            Layout.alignment:   Qt.AlignRight
            onClicked:          root.close()
        }
    }
}
