import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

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
    readonly property var logManager:    Vantora.mavlinkLogManager
    readonly property bool showLogOptions: Vantora.corePlugin && Vantora.corePlugin.options.showMavlinkLogOptions && logManager !== null

    function _logWarning(text) {
        var window = root.Window.window
        if (window && window.showMessageDialog) {
            window.showMessageDialog(qsTr("MAVLink Logging"), text)
        }
    }

    // Uploads need the e-mail address the flight-log service files them under.
    function uploadSelectedLogs() {
        if (logManager.emailAddress === "") {
            _logWarning(qsTr("Please enter an email address before uploading MAVLink log files."))
            return false
        }
        logManager.uploadLog()
        return true
    }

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
            objectName:         "mavlinkLoggingSection"
            Layout.fillWidth:   true
            title:              qsTr("MAVLink 2 Logging (PX4 only)")
            visible:            root.showLogOptions

            RowLayout {
                spacing: ScreenTools.defaultFontPixelWidth
                VntButton {
                    objectName: "startLoggingButton"
                    text:       qsTr("Start Logging")
                    enabled:    root.logManager && !root.logManager.logRunning && root.logManager.canStartLog
                    onClicked:  root.logManager.startLogging()
                }
                VntButton {
                    objectName: "stopLoggingButton"
                    text:       qsTr("Stop Logging")
                    enabled:    root.logManager && root.logManager.logRunning
                    onClicked:  root.logManager.stopLogging()
                }
            }
            VntCheckBox {
                text:       qsTr("Enable automatic logging")
                checked:    root.logManager ? root.logManager.enableAutoStart : false
                onClicked:  root.logManager.enableAutoStart = checked
            }
        }

        SettingsSection {
            objectName:         "logUploadSection"
            Layout.fillWidth:   true
            title:              qsTr("MAVLink 2 Log Uploads (PX4 only)")
            visible:            root.showLogOptions

            Repeater {
                model: root.logManager ? [
                    { "label": qsTr("Email address for Log Upload:"), "key": "emailAddress" },
                    { "label": qsTr("Default Description:"),          "key": "description" },
                    { "label": qsTr("Default Upload URL"),            "key": "uploadURL" },
                    { "label": qsTr("Video URL:"),                    "key": "videoURL" },
                    { "label": qsTr("Additional Feedback:"),          "key": "feedback" } ] : []
                RowLayout {
                    spacing: ScreenTools.defaultFontPixelWidth
                    VntLabel {
                        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 34
                        text:                   modelData.label
                    }
                    VntTextField {
                        objectName:             "logField_" + modelData.key
                        borderColor:            _fieldPal.text
                        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 40
                        text:                   root.logManager[modelData.key]
                        onEditingFinished:      root.logManager[modelData.key] = text
                    }
                }
            }
            RowLayout {
                spacing: ScreenTools.defaultFontPixelWidth
                VntLabel {
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 34
                    text:                   qsTr("Wind Speed:")
                }
                VntComboBox {
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 20
                    textRole:               "text"
                    model: [ { "text": qsTr("Please Select"), "value": -1 }, { "text": qsTr("Calm"), "value": 0 },
                             { "text": qsTr("Breeze"), "value": 5 }, { "text": qsTr("Gale"), "value": 8 },
                             { "text": qsTr("Storm"), "value": 10 } ]
                    currentIndex: {
                        for (var i = 0; i < model.length; i++) {
                            if (root.logManager && model[i].value === root.logManager.windSpeed) {
                                return i
                            }
                        }
                        return 0
                    }
                    onActivated: root.logManager.windSpeed = model[index].value
                }
            }
            RowLayout {
                spacing: ScreenTools.defaultFontPixelWidth
                VntLabel {
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 34
                    text:                   qsTr("Flight Rating:")
                }
                VntComboBox {
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 20
                    textRole:               "text"
                    model: [ { "text": qsTr("Please Select"), "value": "notset" }, { "text": qsTr("Crashed (Pilot Error)"), "value": "crash_pilot" },
                             { "text": qsTr("Crashed (Software or Hardware issue)"), "value": "crash_sw_hw" },
                             { "text": qsTr("Unsatisfactory"), "value": "unsatisfactory" }, { "text": qsTr("Good"), "value": "good" },
                             { "text": qsTr("Great"), "value": "great" } ]
                    currentIndex: {
                        for (var i = 0; i < model.length; i++) {
                            if (root.logManager && model[i].value === root.logManager.rating) {
                                return i
                            }
                        }
                        return 0
                    }
                    onActivated: root.logManager.rating = model[index].value
                }
            }
            VntCheckBox {
                text:       qsTr("Make this log publicly available")
                checked:    root.logManager ? root.logManager.publicLog : true
                onClicked:  root.logManager.publicLog = checked
            }
            VntCheckBox {
                text:       qsTr("Enable automatic log uploads")
                checked:    root.logManager ? root.logManager.enableAutoUpload : true
                onClicked:  root.logManager.enableAutoUpload = checked
            }
            VntCheckBox {
                text:       qsTr("Delete log file after uploading")
                checked:    root.logManager ? root.logManager.deleteAfterUpload : false
                onClicked:  root.logManager.deleteAfterUpload = checked
            }
        }

        SettingsSection {
            objectName:         "logFilesSection"
            Layout.fillWidth:   true
            title:              qsTr("Saved Log Files")
            visible:            root.showLogOptions

            VntLabel {
                visible:    _logFileRows.count === 0
                text:       qsTr("No log files.")
            }
            Repeater {
                id:     _logFileRows
                model:  root.logManager ? root.logManager.logFiles : null
                RowLayout {
                    spacing: ScreenTools.defaultFontPixelWidth
                    VntCheckBox {
                        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 34
                        text:                   object.name
                        checked:                object.selected
                        enabled:                !object.writing && !object.uploading
                        onClicked:              object.selected = checked
                    }
                    VntLabel {
                        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 12
                        text:                   Number(object.size).toLocaleString(Qt.locale(), "f", 0)
                    }
                    VntLabel {
                        color:  object.writing ? _vntPal.colorRed : (object.uploaded ? _vntPal.colorGreen : _vntPal.text)
                        text:   object.writing ? qsTr("Logging")
                                               : object.uploading ? qsTr("Uploading %1%").arg(Math.round(object.progress * 100))
                                               : object.uploaded ? qsTr("Uploaded") : ""
                    }
                }
            }
            RowLayout {
                spacing: ScreenTools.defaultFontPixelWidth
                VntButton {
                    objectName: "uploadLogsButton"
                    text:       qsTr("Upload Selected")
                    enabled:    root.logManager && !root.logManager.uploading && !root.logManager.logRunning
                    onClicked:  root.uploadSelectedLogs()
                }
                VntButton {
                    objectName: "deleteLogsButton"
                    text:       qsTr("Delete Selected")
                    enabled:    root.logManager && !root.logManager.uploading
                    onClicked:  root.logManager.deleteLog()
                }
                VntButton {
                    objectName: "cancelUploadButton"
                    text:       qsTr("Cancel")
                    enabled:    root.logManager && root.logManager.uploading
                    onClicked:  root.logManager.cancelUpload()
                }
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
                    LinkStateLabel {
                        objectName: "linkStatus_" + object.name
                        config:     object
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
