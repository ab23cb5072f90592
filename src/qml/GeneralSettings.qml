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
    readonly property var _mapEngineManager:   Vantora.mapEngineManager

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
            // The providers and types the map engine offers, as drop-downs:
            // a type is only valid together with its provider.
            GridLayout {
                columns:        2
                columnSpacing:  ScreenTools.defaultFontPixelWidth
                visible:        root.flightMapSettings && root._mapEngineManager

                VntLabel {
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 34
                    text:                   root.flightMapSettings ? root.flightMapSettings.mapProvider.shortDescription : ""
                }
                VntComboBox {
                    id:                     _providerCombo
                    objectName:             "mapProviderCombo"
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
                    model:                  root._mapEngineManager ? root._mapEngineManager.mapProviderList : []
                    currentIndex:           root.flightMapSettings && model ? model.indexOf(root.flightMapSettings.mapProvider.rawValue) : -1
                    onActivated: {
                        var provider = model[index]
                        root.flightMapSettings.mapProvider.rawValue = provider
                        var types = root._mapEngineManager.mapTypeList(provider)
                        if (types.indexOf(root.flightMapSettings.mapType.rawValue) < 0 && types.length > 0) {
                            root.flightMapSettings.mapType.rawValue = types[0]
                        }
                    }
                }
                VntLabel {
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 34
                    text:                   root.flightMapSettings ? root.flightMapSettings.mapType.shortDescription : ""
                }
                VntComboBox {
                    id:                     _typeCombo
                    objectName:             "mapTypeCombo"
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
                    model:                  root._mapEngineManager && root.flightMapSettings
                                            ? root._mapEngineManager.mapTypeList(root.flightMapSettings.mapProvider.rawValue) : []
                    currentIndex:           root.flightMapSettings && model ? model.indexOf(root.flightMapSettings.mapType.rawValue) : -1
                    onActivated:            root.flightMapSettings.mapType.rawValue = model[index]
                }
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
