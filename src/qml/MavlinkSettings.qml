import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The MAVLink settings page: the station's system id and heartbeat, the
// version check, MAVLink forwarding, the telemetry-log options, and the
// state of every link and of the active vehicle's links.
VntFlickable {
    id:             root
    clip:           true
    contentHeight:  _column.implicitHeight + ScreenTools.defaultFontPixelHeight * 2
    contentWidth:   width

    readonly property var appSettings:   Vantora.settingsManager.appSettings
    readonly property var vehicleManager: Vantora.multiVehicleManager
    readonly property var activeVehicle: vehicleManager ? vehicleManager.activeVehicle : null

    VntPalette { id: _vntPal }

    ColumnLayout {
        id:         _column
        x:          ScreenTools.defaultFontPixelWidth
        y:          ScreenTools.defaultFontPixelHeight
        width:      Math.min(root.width - ScreenTools.defaultFontPixelWidth * 2, ScreenTools.defaultFontPixelWidth * 90)
        spacing:    ScreenTools.defaultFontPixelHeight

        SettingsSection {
            Layout.fillWidth:   true
            title:              qsTr("Ground Station")

            RowLayout {
                spacing: ScreenTools.defaultFontPixelWidth
                VntLabel {
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 34
                    text:                   qsTr("MAVLink System ID:")
                }
                VntTextField {
                    borderColor:            _fieldPal.text
                    id:                     _systemIdField
                    objectName:             "systemIdField"
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 12
                    inputMethodHints:       Qt.ImhDigitsOnly
                    text:                   String(Vantora.mavlinkSystemID)
                    // 1 to 255; anything else is put back.
                    onEditingFinished: {
                        var id = Number(text)
                        if (/^[0-9]+$/.test(text) && id >= 1 && id <= 255) {
                            Vantora.mavlinkSystemID = id
                        }
                        text = String(Vantora.mavlinkSystemID)
                    }
                }
            }
            VntCheckBox {
                objectName: "heartbeatCheck"
                text:       qsTr("Emit heartbeat")
                checked:    root.vehicleManager ? root.vehicleManager.gcsHeartBeatEnabled : true
                onClicked:  root.vehicleManager.gcsHeartBeatEnabled = checked
            }
            VntCheckBox {
                text:       qsTr("Check vehicle firmware version")
                checked:    Vantora.isVersionCheckEnabled
                onClicked:  Vantora.isVersionCheckEnabled = checked
            }
        }

        SettingsSection {
            Layout.fillWidth:   true
            title:              qsTr("MAVLink Forwarding")
            Repeater {
                model: [ root.appSettings.forwardMavlink, root.appSettings.forwardProtocolType, root.appSettings.forwardPortType,
                         root.appSettings.forwardMavlinkHostName, root.appSettings.forwardMavlinkPort ]
                SettingsFactRow { fact: modelData }
            }
        }

        SettingsSection {
            Layout.fillWidth:   true
            title:              qsTr("Telemetry Logs")
            Repeater {
                model: [ root.appSettings.telemetrySave, root.appSettings.telemetrySaveNotArmed, root.appSettings.saveCsvTelemetry ]
                SettingsFactRow { fact: modelData }
            }
        }

        SettingsSection {
            objectName:         "linkStatusSection"
            Layout.fillWidth:   true
            title:              qsTr("Link Status")

            VntLabel {
                visible:    _linkStates.count === 0
                text:       qsTr("No links are configured.")
            }
            Repeater {
                id:     _linkStates
                model:  Vantora.linkManager ? Vantora.linkManager.linkConfigurations : null
                RowLayout {
                    spacing: ScreenTools.defaultFontPixelWidth
                    VntLabel {
                        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 34
                        elide:                  Text.ElideRight
                        text:                   object.name
                    }
                    VntLabel {
                        color:  object.link ? _vntPal.colorGreen : _vntPal.text
                        text:   object.link ? qsTr("Connected") : qsTr("Not connected")
                    }
                }
            }

            VntLabel {
                visible:    root.activeVehicle !== null
                font.bold:  true
                text:       root.activeVehicle ? qsTr("Vehicle %1").arg(root.activeVehicle.id) : ""
            }
            Repeater {
                model: root.activeVehicle ? root.activeVehicle.vehicleLinkManager.linkNames : []
                RowLayout {
                    spacing: ScreenTools.defaultFontPixelWidth
                    readonly property string _status: root.activeVehicle.vehicleLinkManager.linkStatuses[index] || ""
                    VntLabel {
                        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 34
                        text:                   modelData
                                                + (modelData === root.activeVehicle.vehicleLinkManager.primaryLinkName ? qsTr(" (primary)") : "")
                    }
                    VntLabel {
                        color:  _status !== "" ? _vntPal.colorRed : _vntPal.colorGreen
                        text:   _status !== "" ? _status : qsTr("Active")
                    }
                }
            }
            VntLabel {
                visible:    root.activeVehicle !== null
                text:       root.activeVehicle
                            ? qsTr("Received %1, lost %2 (%3%)").arg(root.activeVehicle.mavlinkReceivedCount)
                                  .arg(root.activeVehicle.mavlinkLossCount).arg(Number(root.activeVehicle.mavlinkLossPercent).toFixed(1))
                            : ""
            }
        }
    }

    // Frames of the text fields, readable on both themes.
    VntPalette { id: _fieldPal }
}
