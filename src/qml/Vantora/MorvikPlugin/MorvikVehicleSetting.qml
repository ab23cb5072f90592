import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FlightMap 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The vendor flight controller's setting page: the vehicle's summary, the
// sensor calibrations, the battery and the flight parameters.
MorvikSettingPage {
    id:     _page
    title:  qsTr("Vehicle parameters setting")
    tabs:   [ qsTr("Summary"), qsTr("Sensor"), qsTr("Battery"), qsTr("Parameters") ]

    readonly property var _c:       morvikVehicleSettingController
    readonly property var _vehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property var _radio:   Vantora.morvikRadioController

    VntPalette { id: _pal }

    // -----------------------------------------------------------------
    // Summary
    VntFlickable {
        objectName:     "summaryTab"
        clip:           true
        contentHeight:  _summaryFlow.height
        flickableDirection: Flickable.VerticalFlick

        Flow {
            id:         _summaryFlow
            objectName: "summaryFlow"
            width:      parent.width
            spacing:    ScreenTools.defaultFontPixelWidth

            MorvikBox {
                title: qsTr("Vehicle type")
                Image {
                    readonly property var _type: _page._c ? _page._c.currentAirframeType : null
                    source:             !_type ? "" : _type.reversed ? _type.subImageResource : _type.imageResource
                    sourceSize.height:  ScreenTools.defaultFontPixelHeight * 5
                    fillMode:           Image.PreserveAspectFit
                    visible:            status === Image.Ready
                }
                VntLabel {
                    objectName: "airframeName"
                    text: _page._c && _page._c.currentAirframeType
                          ? _page._c.currentAirframeType.name + (_page._c.currentAirframeType.reversed ? "-Reversed" : "") : ""
                }
                VntLabel {
                    objectName: "vehicleId"
                    readonly property var _fact: _page._c && _page._vehicle ? _page._c.getParameterFact(-1, "Lk_SysId") : null
                    text: qsTr("ID: ") + (_fact ? _fact.valueString : (_page._vehicle ? _page._vehicle.id : ""))
                }
                VntLabel {
                    objectName: "voltageText"
                    text: qsTr("Voltage: ") + (_page._c ? _page._c.batteryMeasuringVol.toFixed(2) : "0") + "V"
                }
                VntLabel {
                    text: qsTr("BatteryType:") + (_page._c && _page._c.batteryType === 1 ? "LipoHv 4.35V" : "Lipo 4.2V")
                }
                VntLabel {
                    objectName: "firmwareText"
                    text: qsTr("Firmware:") + (!_page._vehicle || _page._vehicle.firmwareMajorVersion === -1 ? qsTr("Unknown")
                          : _page._vehicle.boardVersionString + " " + _page._vehicle.firmwareMajorVersion + "."
                            + _page._vehicle.firmwareMinorVersion + "." + _page._vehicle.firmwarePatchVersion
                            + _page._vehicle.firmwareVersionTypeString)
                }
                RowLayout {
                    VntLabel {
                        objectName: "productId"
                        text: qsTr("Product Id") + ": " + (_page._vehicle ? _page._vehicle.vehicleUID2Str : "")
                    }
                    VntButton {
                        objectName: "copyProductIdButton"
                        text:       qsTr("Copy")
                        onClicked:  _page._c.copyProductId()
                    }
                }
            }

            MorvikBox {
                title: qsTr("Attitude: ")
                readonly property bool _imuRequired: _page._c && (_page._c.imuCalibrationRequired[0] || _page._c.imuCalibrationRequired[1])
                VntAttitudeWidget {
                    objectName: "attitudeInstrument"
                    size:       ScreenTools.defaultFontPixelHeight * 7
                    vehicle:    _page._vehicle
                }
                VntLabel {
                    text: qsTr("Pitch: ") + (_page._vehicle ? _page._vehicle.pitch.value.toFixed(1) : "OFF")
                }
                VntLabel {
                    text: qsTr("Roll: ") + (_page._vehicle ? _page._vehicle.roll.value.toFixed(1) : "OFF")
                }
                VntLabel {
                    objectName: "attitudeState"
                    text: !_page._c ? "" : parent.parent._imuRequired ? qsTr("Require IMU calibration")
                          : _page._c.isAttitudeAbnormal ? qsTr("Attitude measurement abnormal")
                          : _page._c.isHeadingAbnormal ? qsTr("Check heading") : qsTr("Normal")
                    color: text === qsTr("Normal") ? _pal.colorGreen : _pal.warningText
                }
            }

            MorvikBox {
                id: _headingBox
                title: qsTr("Heading: ")
                readonly property int  _dao: _page._c ? _page._c.daoYaw : 361
                readonly property bool _daoReported: _dao !== 361 && _dao !== -1000
                readonly property bool _daoValid: _daoReported && _dao >= 0 && _dao <= 360
                function compassState() {
                    var c = _page._c
                    if (!c) return ""
                    if (_daoReported && !_daoValid) return qsTr("Dao sensor abnormal.")
                    if (_daoValid && c.isHeadingAbnormal) return qsTr("Heading abnormal(dao sensor normal)")
                    if (_daoValid) return qsTr("Using dao sensor")
                    if (c.presentCompassCount === 0) {
                        return c.globalSensorAvailable ? qsTr("Using position sensor heading.") : qsTr("No compass available.")
                    }
                    if (c.imuCalibrationRequired[2]) return qsTr("Require compass calibration.")
                    for (var i = 0; i < 3; i++) {
                        if (c.compassPresent[i] && !c.compassNormal[i]) return qsTr("Magnetic field interference.")
                    }
                    if (c.isCompassHeadingDiff) return qsTr("Compass heading inconsistent.")
                    if (c.isHeadingAbnormal) return qsTr("Check heading before flight.")
                    return c.compassPresent[1] || c.compassPresent[2] ? qsTr("External compass enabled.") : qsTr("Using internal compass.")
                }
                VntCompassWidget {
                    objectName: "compassInstrument"
                    size:       ScreenTools.defaultFontPixelHeight * 7
                    vehicle:    _page._vehicle
                }
                VntLabel {
                    objectName: "daoText"
                    text: qsTr("Dao sensor") + ": " + (_headingBox._daoValid ? _headingBox._dao : "--")
                }
                VntLabel {
                    objectName: "compassState"
                    text:       _headingBox.compassState()
                }
                Repeater {
                    model: 3
                    VntLabel {
                        readonly property var _c: _page._c
                        text: !_c ? "" : qsTr("Compass ") + (index + 1) + ": "
                              + (_c.compassPresent[index] ? qsTr("Connected") : qsTr("Disconnect")) + " "
                              + (_c.compassAvailable[index] ? qsTr("Available") : qsTr("Unavailable"))
                              + (_c.compassPresent[index] && !_c.compassNormal[index] ? " " + qsTr("Disturbed") : "")
                              + (_c.compassPresent[index] && !_c.compassAvailable[index] ? " " + qsTr("NotCalibrated") : "")
                              + "  " + _c.compassDir[index].toFixed(0) + "°  "
                              + (_c.compassValue[index] > 0 ? (_c.compassValue[index] / 1000).toFixed(2) + " GS" : "0 GS")
                    }
                }
            }

            MorvikBox {
                title: qsTr("SD card: ")
                readonly property real _total: _page._c ? _page._c.sdTotalGB : 0
                readonly property real _free:  _page._c ? _page._c.sdFreeGB : 0
                RowLayout {
                    VntCircleProcBar {
                        objectName: "sdGauge"
                        title1:     qsTr("SD Card")
                        // The used share, as on the vehicle summary.
                        valueLabel: qsTr("used")
                        rangeValue: parent.parent.parent._total > 0
                                    ? Math.round(100 * (parent.parent.parent._total - parent.parent.parent._free) / parent.parent.parent._total) : 0
                    }
                    ColumnLayout {
                        VntLabel { objectName: "sdTotal"; text: qsTr("Total:") + Number(_page._c ? _page._c.sdTotalGB : 0).toFixed(2).replace(/\.?0+$/, "") + "G" }
                        VntLabel { objectName: "sdFree";  text: qsTr("Free:") + Number(_page._c ? _page._c.sdFreeGB : 0).toFixed(2).replace(/\.?0+$/, "") + "G" }
                        VntLabel {
                            objectName: "sdState"
                            color:      _pal.warningText
                            text: !_page._c ? "" : _page._c.sdTotalGB <= 0 ? qsTr("No card")
                                  : _page._c.sdFreeGB < _page._c.sdTotalGB * 0.1 ? qsTr("Insufficient space") : ""
                        }
                        RowLayout {
                            VntLabel { text: qsTr("clean") }
                            VntComboBox {
                                id:         _cleanChoice
                                objectName: "cleanChoice"
                                model:      [ qsTr("1 month"), qsTr("3 month"), qsTr("6 month") ]
                            }
                            VntButton {
                                objectName: "cleanButton"
                                text:       qsTr("clean")
                                onClicked:  _page._c.cleanSD([1, 3, 6][_cleanChoice.currentIndex])
                            }
                        }
                    }
                }
            }

            MorvikBox {
                id:    _radioBox
                title: qsTr("Radio: ")
                property var _calibrated: []
                Connections {
                    target: _page._radio
                    function onRcCalibratedValueChanged(channelCount, rcValue) { _radioBox._calibrated = rcValue }
                }
                MorvikRadioCanvas {
                    objectName:     "radioSticks"
                    channelValues:  _radioBox._calibrated
                    stickStyle:     _page._radio ? _page._radio.caliStyle : 0
                    currentStep:    -1
                }
                VntLabel {
                    objectName: "radioState"
                    text: !_page._radio || !_page._radio.isRcConnected ? qsTr("Rc not connected")
                          : !_page._radio.isRcCalibrated ? qsTr("Need calibration")
                          : qsTr("%1 channels").arg(_page._radio.channelCount)
                }
                // The radio page: the stick calibration and the switch functions.
                VntButton {
                    objectName: "radioSettingButton"
                    text:       qsTr("Radio setting")
                    onClicked:  _radioPage.open()
                }
            }

            MorvikBox {
                id:     _posBox
                title:  qsTr("Position Sensors: ")
                width:  ScreenTools.defaultFontPixelWidth * 60
                readonly property var  _sensors: _page._c ? _page._c.vehicleSensors : null
                readonly property int  _row:     _page._c ? _page._c.vehicleSensorIndex : 0
                readonly property var  _sensor:  _sensors && _row >= 0 && _row < _sensors.count ? _sensors.get(_row) : null
                readonly property int  _rawType: _sensor ? _sensor.dataType : -1
                readonly property bool _untrusted: _rawType > 100
                readonly property int  _dataType: _untrusted ? _rawType - 100 : _rawType
                readonly property var  _dataTypeNames: ({ 0: "s_xy", 1: "s_z", 2: "s_xyz", 8: "v_xy", 9: "v_z", 10: "v_xyz",
                                                          16: "sv_xy", 17: "sv_z", 18: "sv_xyz" })
                readonly property bool _hasXY: [0, 2, 8, 10, 16, 18].indexOf(_dataType) >= 0
                readonly property bool _hasZ:  [1, 2, 9, 10, 17, 18].indexOf(_dataType) >= 0
                readonly property bool _posXY: [0, 2, 16, 18].indexOf(_dataType) >= 0
                readonly property bool _posZ:  [1, 2, 17, 18].indexOf(_dataType) >= 0
                readonly property bool _velXY: [8, 10, 16, 18].indexOf(_dataType) >= 0
                readonly property bool _velZ:  [9, 10, 17, 18].indexOf(_dataType) >= 0

                VntLabel {
                    objectName: "positionState"
                    color:      _pal.warningText
                    text: !_page._c ? "" : !_posBox._sensors || _posBox._sensors.count === 0 ? qsTr("No sensor.")
                          : _page._c.isHeightAbnormal ? qsTr("Altitude measurement not available.")
                          : _page._c.isPositionAbnormal ? qsTr("Horizontal position navigation is not available.")
                          : (_page._c.globalSensorAvailable ? "" : qsTr("  indoor positioning"))
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: ScreenTools.defaultFontPixelWidth
                    Repeater {
                        model: _posBox._sensors
                        Column {
                            objectName: "posSensor_" + object.index
                            Image {
                                source:             object.imageResource
                                sourceSize.height:  ScreenTools.defaultFontPixelHeight * 3
                                opacity:            object.available ? 1 : 0.35
                                visible:            object.imageResource !== ""
                                MouseArea { anchors.fill: parent; onClicked: _page._c.vehicleSensorIndex = index }
                            }
                            VntLabel {
                                text:       object.name !== "" ? object.name : qsTr("No sensor")
                                color:      index === _posBox._row ? _pal.colorGreen : _pal.text
                                MouseArea { anchors.fill: parent; onClicked: _page._c.vehicleSensorIndex = index }
                            }
                        }
                    }
                }
                VntLabel {
                    objectName: "positioningText"
                    visible:    !!_posBox._sensor
                    text: _posBox._sensor ? qsTr("Positioning: ") + (["Global", "Relative", "Ranging"][_posBox._sensor.posType] || "error") : ""
                }
                VntLabel {
                    objectName: "dataTypeText"
                    visible:    !!_posBox._sensor
                    text: qsTr("Data type: ") + (_posBox._dataTypeNames[_posBox._dataType] || "") + (_posBox._untrusted ? "(unTrusted)" : "")
                }
                VntLabel { visible: !!_posBox._sensor; text: _posBox._sensor ? qsTr("Delay: ") + _posBox._sensor.delay.toFixed(2) + "s" : "" }
                VntLabel {
                    visible: !!_posBox._sensor
                    text: !_posBox._sensor ? "" : (_posBox._hasXY ? qsTr("TrustXY: ") + _posBox._sensor.trustXY.toFixed(2) + "m" : "")
                          + (_posBox._hasZ ? (_posBox._hasXY ? qsTr("  Z:") : qsTr("TrustZ: ")) + _posBox._sensor.trustZ.toFixed(2) + "m" : "")
                }
                VntLabel { visible: !!_posBox._sensor && _posBox._sensor.posType === 0; text: _posBox._sensor ? qsTr("Latitude: ") + _posBox._sensor.lat.toFixed(7) : "" }
                VntLabel { visible: !!_posBox._sensor && _posBox._sensor.posType === 0; text: _posBox._sensor ? qsTr("Longitude: ") + _posBox._sensor.lon.toFixed(7) : "" }
                VntLabel { visible: !!_posBox._sensor && _posBox._posXY; text: _posBox._sensor ? qsTr("PosX: ") + _posBox._sensor.posX.toFixed(2) + "m  " + qsTr("PosY: ") + _posBox._sensor.posY.toFixed(2) + "m" : "" }
                VntLabel { visible: !!_posBox._sensor && _posBox._posZ; text: _posBox._sensor ? qsTr("PosZ: ") + _posBox._sensor.posZ.toFixed(2) + "m" : "" }
                VntLabel { visible: !!_posBox._sensor && _posBox._velXY; text: _posBox._sensor ? qsTr("VelX: ") + _posBox._sensor.velX.toFixed(2) + "m/s  " + qsTr("VelY: ") + _posBox._sensor.velY.toFixed(2) + "m/s" : "" }
                VntLabel { visible: !!_posBox._sensor && _posBox._velZ; text: _posBox._sensor ? qsTr("VelZ: ") + _posBox._sensor.velZ.toFixed(2) + "m/s" : "" }
            }

            MorvikBox {
                id:    _engineBox
                title: qsTr("Engine: ")
                readonly property var _engines: _page._vehicle && _page._vehicle.vehicleEngineManager
                                                 ? _page._vehicle.vehicleEngineManager.engines : null
                VntLabel {
                    objectName: "engineState"
                    visible:    !_engineBox._engines || _engineBox._engines.count === 0
                    text:       qsTr("No engine")
                }
                Repeater {
                    model: _engineBox._engines
                    VntLabel {
                        text: object.name + " " + object.brand + "  " + object.engineWorkingStatusStr
                              + "  " + object.cylinderTemp1.toFixed(0) + "°C / " + object.cylinderTemp2.toFixed(0) + "°C"
                    }
                }
            }
        }
    }

    // -----------------------------------------------------------------
    // Sensor
    MorvikSensorCalibration {
        objectName: "sensorTab"
    }

    // -----------------------------------------------------------------
    // Battery
    VntFlickable {
        objectName:     "batteryTab"
        clip:           true
        contentHeight:  _batteryColumn.height
        ColumnLayout {
            id: _batteryColumn
            VntLabel { text: qsTr("Battery parameters setting"); font.bold: true }
            RowLayout {
                VntLabel { text: qsTr("Battery type: "); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 34 }
                VntComboBox {
                    objectName:     "batteryTypeCombo"
                    model:          [ "LiPo(4.2V)", "LiPoHv(4.35V)" ]
                    currentIndex:   _page._c ? _page._c.batteryType : 0
                    onActivated:    _page._c.batteryType = index
                }
            }
            MorvikParamField { label: qsTr("Battery cells: "); controllerProperty: "batteryCells"; from: 0; to: 100; decimals: 0; unit: "S"; fieldName: "batteryCellsField" }
            MorvikParamField { label: qsTr("Current Divider coefficient: "); paramIndex: 5 /* Bat_CurrentMKp */; from: 0; to: 100; decimals: 0 }
            MorvikParamField { label: qsTr("Measuring voltage: "); controllerProperty: "batteryMeasuringVol"; readOnly: true; from: 0; to: 1000; decimals: 2; unit: "V" }
            RowLayout {
                MorvikParamField { label: qsTr("Real voltage: "); controllerProperty: "batteryRealVol"; from: 0; to: 1000; decimals: 2; unit: "V" }
                VntButton { objectName: "dividerCalibrationButton"; text: qsTr("Calibration"); onClicked: _page._c.caculateDivider() }
            }
            MorvikParamField { label: qsTr("Alarm voltage"); paramIndex: 2 /* Sf_AlarmVolt */;  from: 0; to: 1000000; decimals: 2; unit: "V"; fieldName: "alarmVoltField" }
            MorvikParamField { label: qsTr("RTL voltage");   paramIndex: 3 /* Sf_FcRTLVolt */;  from: 0; to: 1000000; decimals: 2; unit: "V" }
            MorvikParamField { label: qsTr("Land voltage");  paramIndex: 4 /* Sf_FcLandVolt */; from: 0; to: 1000000; decimals: 2; unit: "V" }
            MorvikTip { text: qsTr("Alarm voltage > Return voltage > Land voltage") }
            // Bound with the rest, written by the battery type and cells: "Bat_VoltMKp" (6), "Bat_STVoltage" (7).
        }
    }

    // -----------------------------------------------------------------
    // Parameters
    VntFlickable {
        objectName:     "parametersTab"
        clip:           true
        contentHeight:  _parametersColumn.height
        ColumnLayout {
            id: _parametersColumn
            VntLabel { text: qsTr("parameters setting"); font.bold: true }
            MorvikParamField { label: qsTr("Max ground speed: ");  paramIndex: 19 /* PC_maxVelXY */;     from: 0.01; to: 30; decimals: 2; unit: "m/s"; fieldName: "maxGroundSpeedField" }
            MorvikParamField { label: qsTr("Max ground speed: ") + "(Auto)"; paramIndex: 20 /* PC_maxAutoVelXY */; from: 0.01; to: 30; decimals: 2; unit: "m/s" }
            MorvikParamField { label: qsTr("Max ground acc: ");    paramIndex: 21 /* PC_maxAccXY */;     from: 0.01; to: 30; decimals: 2; unit: "m/s^2" }
            MorvikParamField { label: qsTr("Max climb speed: ");   paramIndex: 22 /* PC_maxVelUp */;     from: 0.01; to: 30; decimals: 2; unit: "m/s" }
            MorvikParamField { label: qsTr("Max climb speed: ") + "(Auto)"; paramIndex: 23 /* PC_maxAutoVelUp */; from: 0.01; to: 30; decimals: 2; unit: "m/s" }
            MorvikParamField { label: qsTr("Max decline speed: "); paramIndex: 24 /* PC_maxVelDn */;     from: 0.01; to: 30; decimals: 2; unit: "m/s" }
            MorvikParamField { label: qsTr("Max decline speed: ") + "(Auto)"; paramIndex: 25 /* PC_maxAutoVelDn */; from: 0.01; to: 30; decimals: 2; unit: "m/s" }
            MorvikParamField { label: qsTr("RTL speed: ");         paramIndex: 26 /* Sf_RtSpeed */;      from: 0.01; to: 30; decimals: 2; unit: "m/s" }
            MorvikParamField { label: qsTr("Landing speed(10 meters above takeoff): "); paramIndex: 27 /* PC_LandVel */; from: 0.01; to: 2; decimals: 2; unit: "m/s" }
            MorvikParamField { label: qsTr("RTL range(RTL directly within this range): "); paramIndex: 28 /* Sf_GbRtHRange */; from: 0.01; to: 100000; decimals: 2; unit: "m" }
            MorvikParamField { label: qsTr("RTL height(Above takeoff): "); paramIndex: 29 /* Sf_GbRtHeight */; from: 0.01; to: 1000; decimals: 2; unit: "m" }
        }
    }

    // The radio page over this page, with its way back.
    Popup {
        id:             _radioPage
        objectName:     "radioSettingPopup"
        parent:         _page
        x:              0
        y:              0
        width:          _page.width
        height:         _page.height
        padding:        0
        modal:          false
        closePolicy:    Popup.CloseOnEscape

        contentItem: ColumnLayout {
            spacing: 0
            VntButton {
                objectName: "radioSettingBack"
                text:       "<"
                onClicked:  _radioPage.close()
            }
            Loader {
                objectName:         "radioSettingLoader"
                Layout.fillWidth:   true
                Layout.fillHeight:  true
                active:             _radioPage.opened || _radioPage.visible
                source:             "qrc:/qml/Vantora/MorvikPlugin/MorvikRadioCal.qml"
            }
        }
    }
}
