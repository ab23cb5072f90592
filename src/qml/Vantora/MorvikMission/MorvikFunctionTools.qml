import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0

// The map-tools page of the fly view: the terrain chart switch, the virtual
// joystick options, a direct change of altitude and speed of the active
// vehicle, which value the map shows beside the vehicle, and the list of
// place marks. The switches are kept in the station's settings.
Rectangle {
    id: root

    property var controller: Vantora.morvikMissionController
    readonly property var _vehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property var _appSettings: Vantora.settingsManager ? Vantora.settingsManager.appSettings : null

    // Shared with the fly view, which shows the chart and the map value.
    property bool terrainChartEnabled:  Vantora.loadBoolGlobalSetting("MorvikFunctionTools/terrainChartEnabled", true)
    property int  showOnMapIndex:       parseInt(Vantora.loadGlobalSetting("MorvikFunctionTools/showOnMap", "0"))
    property bool joystickMultiVehicle: Vantora.loadBoolGlobalSetting("MorvikFunctionTools/joystickMultiVehicles", false)
    property real stickIconSize:        parseFloat(Vantora.loadGlobalSetting("MorvikFunctionTools/stickIconSize", "1"))

    readonly property string terrainChartKey:  "MorvikFunctionTools/terrainChartEnabled"
    readonly property string showOnMapKey:     "MorvikFunctionTools/showOnMap"
    readonly property string joystickMultiKey: "MorvikFunctionTools/joystickMultiVehicles"
    readonly property string stickSizeKey:     "MorvikFunctionTools/stickIconSize"

    // The values the map can show beside the vehicle, in the order of showOnMapIndex.
    readonly property var showOnMapNames: [qsTr("Relative Altitude"), qsTr("AMSL Altitude"), qsTr("Ground speed"),
                                           qsTr("Climb speed"), qsTr("Descent speed"), qsTr("XYZ speed")]

    signal closed()

    color:  "#f0202020"
    radius: 4
    implicitWidth:  ScreenTools.defaultFontPixelWidth * 50
    implicitHeight: ScreenTools.defaultFontPixelHeight * 30

    Flickable {
        anchors.fill:       parent
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        contentHeight:      _column.height
        clip:               true

        ColumnLayout {
            id:     _column
            width:  parent.width

            MorvikSectionTitle { text: qsTr("Real-time terrain chart show") }
            MorvikSwitchRow {
                objectName: "toolsTerrainChart"
                label:      qsTr("Enable:")
                checked:    root.terrainChartEnabled
                onToggled: {
                    root.terrainChartEnabled = checked
                    Vantora.saveBoolGlobalSetting(root.terrainChartKey, checked)
                }
            }

            MorvikSectionTitle { text: qsTr("Virtual joystick") }
            MorvikSwitchRow {
                objectName: "toolsJoystickShow"
                label:      qsTr("Show:")
                checked:    root._appSettings ? root._appSettings.virtualJoystick.rawValue : false
                onToggled:  root._appSettings.virtualJoystick.rawValue = checked
            }
            MorvikSwitchRow {
                objectName: "toolsJoystickMulti"
                label:      qsTr("Apply to multi-vehicles:")
                checked:    root.joystickMultiVehicle
                onToggled: {
                    root.joystickMultiVehicle = checked
                    Vantora.saveBoolGlobalSetting(root.joystickMultiKey, checked)
                }
            }
            RowLayout {
                VntLabel { text: qsTr("Stick icon size:"); Layout.fillWidth: true }
                VntSlider {
                    objectName: "toolsStickSize"
                    from: 0.5; to: 2; stepSize: 0.1
                    value: root.stickIconSize
                    onMoved: {
                        root.stickIconSize = value
                        Vantora.saveGlobalSetting(root.stickSizeKey, String(value))
                    }
                }
            }

            MorvikSectionTitle { text: qsTr("Altitude and speed change") }
            MorvikValueField { id: _newAlt; objectName: "toolsAltitude"; label: qsTr("Altitude"); unit: qsTr(" m"); value: 50; onEdited: _newAlt.value = value }
            MorvikValueField { id: _newSpeed; objectName: "toolsSpeed"; label: qsTr("Speed"); unit: qsTr(" M/S"); value: 5; onEdited: _newSpeed.value = value }
            VntButton {
                objectName: "toolsSendCommand"
                text:       qsTr("Send command")
                enabled:    root._vehicle !== null
                onClicked: {
                    // Relative altitude, then the ground speed (DO_CHANGE_SPEED type 1).
                    root._vehicle.guidedModeChangeAltitude(_newAlt.value, true)
                    root._vehicle.changeGroundSpeed(_newSpeed.value, 1)
                }
            }

            MorvikSectionTitle { text: qsTr("Show on map:") }
            VntComboBox {
                objectName:     "toolsShowOnMap"
                Layout.fillWidth: true
                model:          root.showOnMapNames
                currentIndex:   root.showOnMapIndex
                onActivated: {
                    root.showOnMapIndex = index
                    Vantora.saveGlobalSetting(root.showOnMapKey, String(index))
                }
            }

            MorvikSectionTitle { text: qsTr("Place marks") }
            Repeater {
                model: root.controller ? root.controller.placeMarks : null
                delegate: RowLayout {
                    readonly property var mark: object
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        VntLabel { text: mark.name; font.bold: true; color: "white" }
                        VntLabel { text: qsTr("Lat: ") + mark.coord.latitude.toFixed(7) + "  " + qsTr("Lon: ") + mark.coord.longitude.toFixed(7); color: "lightgrey" }
                    }
                    VntButton {
                        objectName: "toolsDeletePlaceMark_" + index
                        text:       "X"
                        onClicked:  root.controller.deletePlaceMark(index, mark.coord, mark.name, mark.note)
                    }
                }
            }

            VntButton {
                objectName: "toolsClose"
                Layout.alignment: Qt.AlignRight
                text:       qsTr("Close")
                onClicked:  root.closed()
            }
        }
    }
}
