import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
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
    readonly property var videoSettings:       Vantora.settingsManager.videoSettings
    readonly property var _videoManager:       Vantora.videoManager ? Vantora.videoManager : null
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

    // The video settings that apply to source: its address or port, then,
    // for any source that shows video, display, decoding and recording.
    function _videoNames(source) {
        var vs = root.videoSettings
        if (!vs) {
            return []
        }
        var names = []
        if (source === vs.customVideoSource) {
            names = [ "mainUrl", "sideUrl", "rtspTransportMode" ]
        } else if (source === vs.rtspVideoSource) {
            names = [ "rtspUrl", "rtspTransportMode", "rtspTimeout" ]
        } else if (source === vs.udp264VideoSource || source === vs.udp265VideoSource || source === vs.mpegtsVideoSource) {
            names = [ "udpPort" ]
        } else if (source === vs.tcpVideoSource) {
            names = [ "tcpUrl" ]
        }
        if (source !== "" && source !== vs.disabledVideoSource && source !== "No Video Available") {
            names = names.concat([ "forceVideoDecoder", "lowLatencyMode", "aspectRatio", "videoFit", "gridLines",
                                   "crosshairs", "streamEnabled", "disableWhenDisarmed", "showRecControl",
                                   "recordingFormat" ])
        }
        return names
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

        SettingsSection {
            id:                 _videoSection
            objectName:         "generalVideo"
            Layout.fillWidth:   true
            title:              qsTr("Video")
            visible:            root.videoSettings !== null && root.videoSettings !== undefined

            readonly property string _source: root.videoSettings ? root.videoSettings.videoSource.rawValue : ""
            readonly property bool   _showsVideo: _source !== "" && !!root.videoSettings
                                                  && _source !== root.videoSettings.disabledVideoSource
                                                  && _source !== "No Video Available"

            SettingsFactRow { fact: root.videoSettings ? root.videoSettings.videoSource : null }
            Repeater {
                model: root._facts(root.videoSettings, root._videoNames(_videoSection._source))
                SettingsFactRow { fact: modelData }
            }
            SettingsFactRow {
                fact:       root.appSettings ? root.appSettings.videoRecording : null
                visible:    !!fact && _videoSection._showsVideo
            }
            SettingsFactRow {
                fact:       root.videoSettings ? root.videoSettings.enableStorageLimit : null
                visible:    !!fact && _videoSection._showsVideo
            }
            SettingsFactRow {
                fact:       root.videoSettings ? root.videoSettings.maxVideoSize : null
                visible:    !!fact && _videoSection._showsVideo && root.videoSettings.enableStorageLimit.rawValue === true
            }
            // Why the stream chosen does not show.
            VntLabel {
                objectName:         "videoStreamError"
                Layout.fillWidth:   true
                wrapMode:           Text.WordWrap
                color:              _videoPal.warningText
                visible:            text !== ""
                text:               root._videoManager ? root._videoManager.streamError : ""
            }
            // The pods reached over the network, whatever the video source:
            // their switches, then the addresses they are reached at (the
            // shared TCP address and port, when set, take the place of a
            // pod's own).
            Repeater {
                model: root._facts(root.videoSettings, [ "ZingToPodTcpEnabled", "PinLingPodTcpEnabled", "A8miniPodTcpEnabled" ])
                       .concat(root._facts(root.appSettings, [ "inyyoViewlinkPodIpAddr", "siyiPodIpAddr", "skydroidPodIpAddr",
                                                               "skydroidVideoIpAddr", "podTcpIpAddr", "podTcpIpPort" ]))
                SettingsFactRow { fact: modelData }
            }
            VntPalette { id: _videoPal }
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
