import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// The general settings page: the application, units, fly-view, map and
// auto-connect settings, each through its fact.
VntFlickable {
    id:             root
    clip:           true
    contentHeight:  _column.implicitHeight + ScreenTools.defaultFontPixelHeight * 2
    contentWidth:   width

    readonly property var appSettings:         Vantora.settingsManager.appSettings
    readonly property var unitsSettings:       Vantora.settingsManager.unitsSettings
    readonly property var flyViewSettings:     Vantora.settingsManager.flyViewSettings
    readonly property var flightMapSettings:   Vantora.settingsManager.flightMapSettings
    readonly property var autoConnectSettings: Vantora.settingsManager.autoConnectSettings

    // The settings of group named in names that the group has, as facts.
    function _facts(group, names) {
        var facts = []
        for (var i = 0; i < names.length; i++) {
            var fact = group ? group[names[i]] : undefined
            if (fact) {
                facts.push(fact)
            }
        }
        return facts
    }

    ColumnLayout {
        id:                 _column
        x:                  ScreenTools.defaultFontPixelWidth
        y:                  ScreenTools.defaultFontPixelHeight
        width:              Math.min(root.width - ScreenTools.defaultFontPixelWidth * 2, ScreenTools.defaultFontPixelWidth * 90)
        spacing:            ScreenTools.defaultFontPixelHeight

        SettingsSection {
            objectName:         "generalApplication"
            Layout.fillWidth:   true
            title:              qsTr("Application")
            Repeater {
                model: root._facts(root.appSettings, [ "language", "indoorPalette", "appFontPointSize", "audioMuted",
                                                       "savePath", "telemetrySave", "telemetrySaveNotArmed", "saveCsvTelemetry",
                                                       "checkInternet", "useChecklist", "enforceChecklist",
                                                       "batteryPercentRemainingAnnounce", "defaultMissionItemAltitude",
                                                       "virtualJoystick", "virtualJoystickAutoCenterThrottle" ])
                SettingsFactRow { fact: modelData }
            }
        }

        SettingsSection {
            Layout.fillWidth:   true
            title:              qsTr("Units")
            visible:            _unitRows.count > 0
            Repeater {
                id:     _unitRows
                model:  root.unitsSettings ? root._facts(root.unitsSettings, [ "horizontalDistanceUnits", "verticalDistanceUnits",
                                                                               "areaUnits", "speedUnits", "temperatureUnits" ]) : []
                SettingsFactRow { fact: modelData }
            }
        }

        SettingsSection {
            Layout.fillWidth:   true
            title:              qsTr("Fly View")
            Repeater {
                model: root._facts(root.flyViewSettings, [ "guidedMinimumAltitude", "guidedMaximumAltitude", "maxGoToLocationDistance",
                                                           "keepMapCenteredOnVehicle", "alternateInstrumentPanel", "lockNoseUpCompass",
                                                           "showAdditionalIndicatorsCompass", "showLogReplayStatusBar" ])
                SettingsFactRow { fact: modelData }
            }
        }

        SettingsSection {
            Layout.fillWidth:   true
            title:              qsTr("Map")
            Repeater {
                model: root._facts(root.flightMapSettings, [ "mapProvider", "mapType" ])
                SettingsFactRow { fact: modelData }
            }
        }

        SoftwareUpdateSection {
            objectName:         "generalSoftwareUpdate"
            Layout.fillWidth:   true
        }

        SettingsSection {
            objectName:         "generalAutoConnect"
            Layout.fillWidth:   true
            title:              qsTr("AutoConnect to the following devices")
            Repeater {
                model: root._facts(root.autoConnectSettings, [ "autoConnectPixhawk", "autoConnectSiKRadio", "autoConnectPX4Flow",
                                                               "autoConnectLibrePilot", "autoConnectUDP", "autoConnectRTKGPS",
                                                               "udpListenPort", "udpTargetHostIP", "udpTargetHostPort",
                                                               "autoConnectNmeaPort", "autoConnectNmeaBaud" ])
                SettingsFactRow { fact: modelData }
            }
        }
    }
}
