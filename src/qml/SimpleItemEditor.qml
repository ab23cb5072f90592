import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.ScreenTools 1.0

// The editor of a simple plan item (and of a takeoff item): its command,
// picked from the command tree, the altitude with its altitude mode, the
// command's parameters, and the item's speed and camera sections.
ColumnLayout {
    id:         root
    objectName: "simpleItemEditor"
    spacing:    ScreenTools.defaultFontPixelHeight / 4

    property var missionItem
    property var map

    readonly property var  _masterController: missionItem ? missionItem.masterController : null
    readonly property var  _missionController: _masterController ? _masterController.missionController : null
    readonly property bool _showAltitude: missionItem ? (missionItem.specifiesAltitude === true) : false

    // Altitude modes in the order the combo box shows them.
    readonly property var _altitudeModes: [ 1, 2, 3, 4 ]

    RowLayout {
        Layout.fillWidth: true

        VntButton {
            objectName:         "commandButton"
            text:               root.missionItem ? root.missionItem.commandName : ""
            Layout.fillWidth:   true
            enabled:            root.missionItem ? !root.missionItem.isTakeoffItem : false
            onClicked: {
                if (root.map && root.missionItem.setMapCenterHintForCommandChange) {
                    root.missionItem.setMapCenterHintForCommandChange(root.map.center)
                }
                _commandPicker.open()
            }
        }
    }

    VntLabel {
        text:               root.missionItem ? root.missionItem.commandDescription : ""
        wrapMode:           Text.WordWrap
        font.pointSize:     ScreenTools.smallFontPointSize
        Layout.fillWidth:   true
    }

    MissionCommandPicker {
        id:             _commandPicker
        missionItem:    root.missionItem
        vehicle:        root._masterController ? root._masterController.controllerVehicle : null
        showFlyThroughCommands: root._missionController ? root._missionController.flyThroughCommandsAllowed : true
        onCommandPicked: root.missionItem.command = command
    }

    // Altitude and its mode.
    RowLayout {
        visible:            root._showAltitude
        Layout.fillWidth:   true

        VntLabel {
            text:                   qsTr("Altitude")
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 14
        }
        FactTextField {
            objectName:         "altitudeField"
            fact:               root._showAltitude ? root.missionItem.altitude : null
            showUnits:          true
            Layout.fillWidth:   true
        }
    }

    RowLayout {
        visible:            root._showAltitude
        Layout.fillWidth:   true

        VntLabel {
            text:                   qsTr("Altitude Mode")
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 14
        }
        VntComboBox {
            objectName:         "altitudeModeCombo"
            Layout.fillWidth:   true
            // A plan-wide altitude mode leaves no choice per item.
            enabled:            root._missionController ? root._missionController.globalAltitudeMode === 0 : true
            model: {
                var names = []
                for (var i = 0; i < root._altitudeModes.length; i++) {
                    names.push(Vantora.altitudeModeShortDescription(root._altitudeModes[i]))
                }
                return names
            }
            currentIndex:   root._showAltitude ? root._altitudeModes.indexOf(root.missionItem.altitudeMode) : -1
            onActivated:    root.missionItem.altitudeMode = root._altitudeModes[index]
        }
    }

    // The command's parameters. The wire altitude of a waypoint or takeoff
    // is edited through the altitude row above (which writes it by the
    // altitude mode), so it is not offered a second time.
    Repeater {
        model: root.missionItem && root.missionItem.textFieldFacts ? root.missionItem.textFieldFacts : null
        delegate: PlanFactField {
            fact:               object
            visible:            !(root._showAltitude && !root.missionItem.rawEdit && object === root.missionItem.realAltitude)
            Layout.fillWidth:   true
        }
    }
    Repeater {
        model: root.missionItem && root.missionItem.nanFacts ? root.missionItem.nanFacts : null
        delegate: PlanFactField {
            fact:               object
            Layout.fillWidth:   true
        }
    }
    Repeater {
        model: root.missionItem && root.missionItem.comboboxFacts ? root.missionItem.comboboxFacts : null
        delegate: PlanFactField {
            fact:               object
            Layout.fillWidth:   true
        }
    }

    SpeedSectionEditor {
        section:            root.missionItem ? root.missionItem.speedSection : null
        Layout.fillWidth:   true
    }

    CameraSectionEditor {
        section:            root.missionItem ? root.missionItem.cameraSection : null
        Layout.fillWidth:   true
    }
}
