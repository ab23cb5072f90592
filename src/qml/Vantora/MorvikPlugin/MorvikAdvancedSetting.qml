import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikFirmwareUpdateController 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The vendor flight controller's advanced settings: sub-pages of single
// parameter groups, the sensitivities, the attitude gains and filter, the
// USB firmware update and a few station switches.
MorvikSettingPage {
    id:     _page
    title:  qsTr("Advanced setting")
    tabs:   [ qsTr("Basic"), qsTr("Attitude Sense"), qsTr("Attitude Stable"), qsTr("FirmwareUpdate"), qsTr("other") ]

    readonly property var _c:        morvikVehicleSettingController
    readonly property var _vehicle:  Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property var _firmware: _c ? _c.firmwareUpdateController : null
    readonly property var _appSettings: Vantora.settingsManager ? Vantora.settingsManager.appSettings : null

    // Sub-pages of "Basic": title and unit.
    readonly property var subPages: [
        { title: qsTr("Airframe"),                              unit: "MorvikAirFrame" },
        { title: qsTr("ESC calibration"),                       unit: "MorvikESC" },
        { title: qsTr("Flight controller installation offset"), unit: "MorvikFcOffset" },
        { title: qsTr("RTK/GPS installation offset"),           unit: "MorvikGpsOffset" },
        { title: qsTr("Dual antenna parameters"),               unit: "MorvikDualAntenna" },
        { title: qsTr("AuiliaryChannels setup"),                unit: "MorvikAuiliaryChannelSetup" },
        { title: qsTr("Camera trigger setup"),                  unit: "MorvikPhotoSetup" },
        { title: qsTr("Serial ports setup"),                    unit: "MorvikSerialPortSetup" },
        { title: qsTr("Can ports setup"),                       unit: "MorvikCanParameters" },
        { title: qsTr("IIC ports setup"),                       unit: "MorvikIICParameters" },
        { title: qsTr("Simple Fence setup"),                    unit: "MorvikFenceParameters" }
    ]
    property string subPageUnit: ""

    function openSubPage(unit) {
        subPageUnit = unit
    }

    VntPalette { id: _pal }

    // -----------------------------------------------------------------
    // Basic
    Item {
        objectName: "basicTab"
        ColumnLayout {
            visible:    _page.subPageUnit === ""
            spacing:    ScreenTools.defaultFontPixelHeight / 3
            Repeater {
                model: _page.subPages
                VntButton {
                    objectName:         "subPage_" + modelData.unit
                    text:               modelData.title
                    Layout.fillWidth:   true
                    onClicked:          _page.openSubPage(modelData.unit)
                }
            }
            VntButton {
                objectName:         "showAllParametersButton"
                text:               qsTr("Show all parameters")
                Layout.fillWidth:   true
                enabled:            !!_page._vehicle && _page._vehicle.parameterManager.parametersReady
                onClicked:          _allParameters.open()
            }
        }
        ColumnLayout {
            anchors.fill:   parent
            visible:        _page.subPageUnit !== ""
            VntButton {
                objectName: "subPageBack"
                text:       "<"
                onClicked:  _page.subPageUnit = ""
            }
            VntFlickable {
                Layout.fillWidth:   true
                Layout.fillHeight:  true
                clip:               true
                contentHeight:      _subPageLoader.item ? _subPageLoader.item.implicitHeight : 0
                Loader {
                    id:         _subPageLoader
                    objectName: "subPageLoader"
                    width:      parent.width
                    // One sub-page loaded at a time.
                    source:     _page.subPageUnit === "" ? "" : "qrc:/qml/Vantora/MorvikPlugin/" + _page.subPageUnit + ".qml"
                }
            }
        }
        Popup {
            id:             _allParameters
            objectName:     "allParametersDialog"
            parent:         Overlay.overlay
            anchors.centerIn: parent
            width:          parent ? parent.width * 0.9 : 800
            height:         parent ? parent.height * 0.9 : 600
            modal:          true
            focus:          true
            background: Rectangle { color: _pal.window; border.color: _pal.text }
            ColumnLayout {
                anchors.fill: parent
                RowLayout {
                    VntLabel { text: qsTr("All parameters"); font.bold: true; Layout.fillWidth: true }
                    VntButton { text: qsTr("Close"); onClicked: _allParameters.close() }
                }
                Loader {
                    Layout.fillWidth:   true
                    Layout.fillHeight:  true
                    active:             _allParameters.opened
                    source:             "qrc:/qml/SetupParameterEditor.qml"
                }
            }
        }
    }

    // -----------------------------------------------------------------
    // Attitude Sense
    ColumnLayout {
        objectName: "attitudeSenseTab"
        MorvikParamField {
            label: qsTr("Pitch Roll sense: "); controllerProperty: "sensePitchRoll"; from: 0; to: 1000; decimals: 0
            fieldName: "sensePitchRollField"
            fieldColor: _page._c && _page._c.sensePitchRoll >= 0 ? _page._c.getRPSenseColor() : "white"
        }
        MorvikParamField {
            label: qsTr("Yaw sense: "); controllerProperty: "senseYaw"; from: 0; to: 1000; decimals: 0
            fieldColor: _page._c && _page._c.senseYaw >= 0 ? _page._c.getYSenseColor() : "white"
        }
        MorvikParamField {
            label: qsTr("Height sense: "); controllerProperty: "senseHeight"; from: 0; to: 100; decimals: 0
            fieldColor: _page._c && _page._c.senseHeight >= 0 ? _page._c.getAltSenseColor() : "white"
        }
        Item { Layout.fillHeight: true }
    }

    // -----------------------------------------------------------------
    // Attitude Stable
    VntFlickable {
        objectName:     "attitudeStableTab"
        clip:           true
        contentHeight:  _stableColumn.height
        ColumnLayout {
            id: _stableColumn
            width: parent.width
            MorvikTip { Layout.fillWidth: true; text: qsTr("Tips: if the vehicle shakes at high frequency,increase the pitch roll gain. \r\nif the if the vehicle shakes a lot and slowly, the pitch roll gain needs to be reduced.") }
            MorvikParamField { label: qsTr("Pitch gain: "); paramIndex: 76 /* AC_Pitch_b */; from: 0; to: 30; decimals: 2; fieldName: "pitchGainField" }
            MorvikParamField { label: qsTr("Roll gain: ");  paramIndex: 77 /* AC_Roll_b */;  from: 0; to: 30; decimals: 2 }
            MorvikParamField { label: qsTr("Yaw gain: ");   paramIndex: 1 /* AC_Yaw_b */;    from: -30; to: 30; decimals: 2 }
            MorvikParamField { label: qsTr("Motor interia time(AC_T): "); paramIndex: 78 /* AC_T */; from: 0; to: 1; decimals: 2 }
            MorvikTip { text: qsTr("Tips: by default order=2, cutoff frequency=12") }
            MorvikParamField { label: qsTr("Attitude filter order: ");            paramIndex: 79 /* AC_Order */; from: 1; to: 4;  decimals: 0 }
            MorvikParamField { label: qsTr("Attitude filter cutoff frequency: "); paramIndex: 80 /* AC_Beta */;  from: 6; to: 50; decimals: 0 }
            MorvikTip { text: qsTr("Tips: pitch roll control feedback gain sense") }
            MorvikParamField {
                label: qsTr("Attitude feedback sense: "); controllerProperty: "senseRPFeedback"; from: 20; to: 100; decimals: 0
                fieldColor: _page._c && _page._c.senseRPFeedback >= 0 ? _page._c.getRPFeedbackColor() : "white"
            }
            MorvikParamField { label: qsTr("MaxLeanAngle: "); paramIndex: 30 /* AC_maxLean */; from: 6; to: 45; decimals: 1 }
        }
    }

    // -----------------------------------------------------------------
    // FirmwareUpdate
    ColumnLayout {
        objectName: "firmwareUpdateTab"
        spacing:    ScreenTools.defaultFontPixelHeight / 2
        readonly property bool _running: !!_page._firmware && _page._firmware.updateStatus >= MorvikFirmwareUpdateController.UpdateBegin
                                         && _page._firmware.updateStatus <= MorvikFirmwareUpdateController.UpdatePrograming
        VntLabel {
            objectName: "firmwareFile"
            text:       _page._firmware ? _page._firmware.filePath : ""
        }
        VntProgressBar {
            objectName:             "firmwareProgress"
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 60
            value:                  _page._firmware ? _page._firmware.updatePercentage / 100 : 0
        }
        VntLabel {
            objectName: "firmwareMessage"
            text:       _page._firmware ? _page._firmware.updateMsg : ""
            wrapMode:   Text.WordWrap
            Layout.fillWidth: true
        }
        RowLayout {
            VntButton {
                objectName: "selectFileButton"
                text:       qsTr("Select file")
                enabled:    !parent.parent._running
                onClicked:  _hexDialog.openForLoad()
            }
            VntButton {
                objectName: "updateButton"
                text:       parent.parent._running ? qsTr("Cancel update") : qsTr("Start update")
                enabled:    !!_page._firmware
                onClicked: {
                    if (parent.parent._running) {
                        _page._firmware.stopUploading()
                    } else {
                        _page._firmware.startUploading()
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
        VntFileDialog {
            id:             _hexDialog
            title:          qsTr("Select hex File")
            nameFilters:    [ "*.hex" ]
            onAcceptedForLoad: _page._firmware.loadFirmwareFile(file)
        }
    }

    // -----------------------------------------------------------------
    // other
    ColumnLayout {
        objectName: "otherTab"
        RowLayout {
            VntLabel { text: qsTr("Ignore password next time"); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 34 }
            VntSwitch {
                objectName: "ignorePasswordSwitch"
                checked:    _page._appSettings ? !!_page._appSettings.ignorePasswordForAdvancedParams.rawValue : false
                onClicked:  _page._appSettings.ignorePasswordForAdvancedParams.rawValue = checked
            }
        }
        RowLayout {
            VntLabel { text: qsTr("Send raw rc data to vehicle"); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 34 }
            VntSwitch {
                objectName: "sendRcDataSwitch"
                checked:    _page._appSettings ? !!_page._appSettings.sendRcDataToVehicle.rawValue : false
                onClicked:  _page._appSettings.sendRcDataToVehicle.rawValue = checked
            }
        }
        RowLayout {
            VntLabel { text: qsTr("Background opacity: "); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 34 }
            VntSlider {
                objectName: "backgroundOpacitySlider"
                from:       0.2
                to:         1
                value:      _page._appSettings ? _page._appSettings.backgroundOpacity.rawValue : 0.75
                onMoved:    _page._appSettings.backgroundOpacity.rawValue = value
            }
        }
        Item { Layout.fillHeight: true }
    }
}
