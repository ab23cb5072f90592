import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtGraphicalEffects 1.12

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.FlightMap 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The vehicle summary of the vendor's flight controller: a header with the
// airframe, identity, battery and firmware, then one box per part of the
// vehicle (SD card, attitude, heading, radio, flight controller, position
// sensors), each with its state in the title bar and its details below.
Rectangle {
    id:     summaryPage
    color:  _vntPal.window

    readonly property var  activeVehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property real _fw:           ScreenTools.defaultFontPixelWidth
    readonly property real _fh:           ScreenTools.defaultFontPixelHeight

    readonly property color _normalColor:  _vntPal.colorBlue
    readonly property color _warningColor: _vntPal.colorOrange
    readonly property color _errorColor:   _vntPal.colorRed

    // Box layout, recomputed with the page width.
    property real boxWidth: _minBoxWidth
    property real boxGap:   0
    readonly property real _minBoxWidth: _fw * (ScreenTools.isTinyScreen ? 28 : 36)

    function _layoutBoxes() {
        var pageWidth = _flickable.width
        var n = Math.floor(pageWidth / (_minBoxWidth + _fw))
        if (n < 1) {
            boxWidth = pageWidth
            boxGap   = 0
        } else {
            boxGap   = n > 1 ? _fw * 2 : 0
            boxWidth = (pageWidth - boxGap * (n - 1)) / n
        }
    }

    // Vehicle values the page reads, safe without a vehicle.
    function _vehicleValue(name, fallback) {
        return activeVehicle ? activeVehicle[name] : fallback
    }

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    SummaryComponentController { id: controller }

    VntFlickable {
        id:                 _flickable
        anchors.fill:       parent
        anchors.leftMargin: summaryPage._fw
        anchors.rightMargin: summaryPage._fw
        contentHeight:      _pageColumn.height
        flickableDirection: Flickable.VerticalFlick
        clip:               true

        onWidthChanged:         summaryPage._layoutBoxes()
        Component.onCompleted:  summaryPage._layoutBoxes()

        Column {
            id:         _pageColumn
            width:      _flickable.width
            spacing:    summaryPage._fh

            //-----------------------------------------------------------------
            // Header: airframe picture and the vehicle's identity

            Row {
                spacing: summaryPage._fw

                Rectangle {
                    width:  _headerColumn.height
                    height: width
                    color:  controller.uavTypeUnknown ? _vntPal.buttonHighlight : _vntPal.windowShade

                    Image {
                        anchors.fill:       parent
                        source:             controller.uavTypeImageSource
                        sourceSize.height:  height
                        fillMode:           Image.PreserveAspectFit
                        smooth:             true
                    }
                }

                Column {
                    id: _headerColumn

                    readonly property var _sysIdFact: controller.parameterExists(-1, "Lk_SysId") ? controller.getParameterFact(-1, "Lk_SysId") : null
                    readonly property int _major:     summaryPage._vehicleValue("firmwareMajorVersion", -1)

                    VntLabel {
                        objectName:     "uavTypeName"
                        text:           controller.uavTypeName
                        font.pointSize: ScreenTools.largeFontPointSize
                        color:          controller.uavTypeUnknown ? summaryPage._errorColor : _vntPal.text
                    }
                    VntLabel { text: qsTr("System ID") + ": " + (_headerColumn._sysIdFact ? _headerColumn._sysIdFact.valueString : "") }
                    VntLabel { objectName: "batteryVoltage"; text: qsTr("Current voltage:") + " " + controller.mainBatVolt.toFixed(1) + "v" }
                    VntLabel { objectName: "batteryType"; text: qsTr("Battery") + ": " + controller.batTypeStr }
                    VntLabel {
                        text: qsTr("Firmware Version") + ": "
                              + (_headerColumn._major === -1
                                 ? qsTr("Unknown")
                                 : summaryPage._vehicleValue("boardVersionString", "") + " " + _headerColumn._major + "."
                                   + summaryPage._vehicleValue("firmwareMinorVersion", 0) + "."
                                   + summaryPage._vehicleValue("firmwarePatchVersion", 0)
                                   + summaryPage._vehicleValue("firmwareVersionTypeString", ""))
                    }
                    Row {
                        spacing: summaryPage._fw

                        VntLabel {
                            anchors.verticalCenter: parent.verticalCenter
                            text:                   qsTr("Product Id") + ": "
                        }
                        VntButton {
                            text:       "Copy"
                            onClicked:  controller.copyProductId()
                        }
                        VntLabel {
                            anchors.verticalCenter: parent.verticalCenter
                            text:                   summaryPage._vehicleValue("vehicleUID2Str", "")
                        }
                    }
                }
            }

            Flow {
                width:      _pageColumn.width
                spacing:    summaryPage.boxGap

                //-------------------------------------------------------------
                // SD card

                VehicleSummaryBox {
                    width:      summaryPage.boxWidth
                    id:         _sdBox
                    objectName: "sdCardBox"
                    boxName:    "SD Card" + ":"

                    readonly property real _total: summaryPage._vehicleValue("sdTotalGB", 0)
                    readonly property real _free:  summaryPage._vehicleValue("sdFreeGB", 0)
                    readonly property bool _noCard: _total === 0

                    stateText:  _noCard ? "No card" : (_free < 1 ? "Insufficient space" : "Normal")
                    stateColor: _noCard ? summaryPage._errorColor : (_free < 1 ? summaryPage._warningColor : summaryPage._normalColor)

                    Row {
                        anchors.fill:   parent
                        spacing:        summaryPage._fw

                        VntCircleProcBar {
                            objectName: "sdGauge"
                            height:     parent.height
                            width:      height
                            // The used share, as on the vehicle settings page:
                            // one meaning for the ring wherever it is drawn.
                            rangeValue: _sdBox._total > 0.1 ? Math.round(100 * (_sdBox._total - _sdBox._free) / _sdBox._total) : 0
                            valueLabel: qsTr("used")
                            title1:     "SD Card"
                            title2:     _sdBox._noCard ? "" : qsTr("Total:") + _sdBox._total.toFixed(1) + "G"
                            title3:     _sdBox._noCard ? "No card" : qsTr("Free:") + _sdBox._free.toFixed(1) + "G"
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing:                summaryPage._fh / 2

                            VntLabel { text: "Cleanup" }
                            VntButton { text: "1 month" }
                            VntButton { text: "3 month" }
                            VntButton { text: "6 month" }
                        }
                    }
                }

                //-------------------------------------------------------------
                // Attitude

                VehicleSummaryBox {
                    width:      summaryPage.boxWidth
                    id:         _attitudeBox
                    objectName: "attitudeBox"
                    boxName:    "Attitude:"

                    readonly property bool _countsDisagree: controller.presentAccelerometerCount !== controller.availableAccelerometerCount
                                                            || controller.presentGyroscopeCount !== controller.availableGyroscopeCount
                                                            || controller.presentCompassCount !== controller.availableCompassCount
                    readonly property int _state: _countsDisagree ? 1 : (controller.attAbnormal ? 2 : (controller.headingAbnormal ? 3 : 0))

                    stateText:  ["Normal", "Require IMU calibration", "Attitude measurement abnormal", "Check heading"][_state]
                    stateColor: [summaryPage._normalColor, summaryPage._warningColor, summaryPage._errorColor, summaryPage._errorColor][_state]

                    Column {
                        anchors.fill:   parent
                        spacing:        summaryPage._fh / 4

                        VntLabel {
                            objectName: "attitudeText"
                            text: [qsTr("Using: ") + controller.availableGyroscopeCount + qsTr("Imu") + " + "
                                   + controller.availableCompassCount + qsTr("Compass"),
                                   "Require IMU calibration.", "Try IMU calibration.", "Check heading before flight."][_attitudeBox._state]
                        }
                        Row {
                            id:         _instrumentRow
                            height:     parent.height - _pitchRollLabel.height - summaryPage._fh * 1.5
                            spacing:    summaryPage._fw

                            // As tall as the row, but both side by side within
                            // the box: a narrow box gets smaller instruments
                            // rather than a compass cut at its edge.
                            readonly property real _instrumentSize: Math.max(0, Math.min(height, (parent.width - spacing) / 2))

                            VntAttitudeWidget {
                                objectName: "summaryAttitude"
                                anchors.verticalCenter: parent.verticalCenter
                                vehicle:    summaryPage.activeVehicle
                                size:       _instrumentRow._instrumentSize
                            }
                            VntCompassWidget {
                                objectName: "summaryCompass"
                                anchors.verticalCenter: parent.verticalCenter
                                vehicle:    summaryPage.activeVehicle
                                size:       _instrumentRow._instrumentSize
                            }
                        }
                        VntLabel {
                            id:     _pitchRollLabel
                            text:   qsTr("Pit:") + (summaryPage.activeVehicle ? summaryPage.activeVehicle.pitch.rawValue : 0).toFixed(1)
                                    + qsTr("  Rol:") + (summaryPage.activeVehicle ? summaryPage.activeVehicle.roll.rawValue : 0).toFixed(1)
                        }
                    }
                }

                //-------------------------------------------------------------
                // Heading

                VehicleSummaryBox {
                    width:      summaryPage.boxWidth
                    id:         _headingBox
                    objectName: "headingBox"
                    boxName:    qsTr("Heading") + ":"

                    readonly property bool _countsDiffer: controller.availableCompassCount !== controller.presentCompassCount

                    stateText:  controller.headingAbnormal ? "Check heading"
                                : (_countsDiffer ? "Require compass calibration"
                                   : (controller.headingMM > 45 ? "Check heading" : "Normal"))
                    stateColor: controller.headingAbnormal ? summaryPage._errorColor
                                : (_countsDiffer || controller.headingMM > 45 ? summaryPage._warningColor : summaryPage._normalColor)

                    function _bodyText() {
                        if (controller.presentCompassCount === 0) {
                            return "No compass available."
                        }
                        if (_countsDiffer) {
                            return "Require compass calibration."
                        }
                        if (controller.headingAbnormal) {
                            return controller.normalCompassCount === 0 ? "Magnetic field interference." : "Check heading before flight."
                        }
                        if (controller.normalCompassCount === 0) {
                            return "Using position sensor heading."
                        }
                        if (controller.headingMM > 45) {
                            return "Compass heading inconsistent."
                        }
                        if (controller.normalCompassCount === 1) {
                            return controller.compassMagNormal[2] ? "Using internal compass." : "External compass enabled."
                        }
                        return ""
                    }

                    Column {
                        anchors.fill:   parent
                        spacing:        summaryPage._fh / 4

                        VntLabel {
                            objectName: "headingText"
                            text:       _headingBox._bodyText()
                        }
                        Row {
                            spacing: summaryPage._fw

                            Repeater {
                                model: 3

                                Column {
                                    id:         _compassCell
                                    objectName: "compassCell" + (index + 1)
                                    visible:    _present

                                    readonly property bool _present:   controller.compassPresent[index]
                                    readonly property bool _available: controller.compassAvalable[index]
                                    readonly property bool _normal:    controller.compassMagNormal[index]
                                    readonly property real _mag:       controller.compassMag[index]
                                    readonly property string stateText: !_present ? "NC"
                                                                        : (!_available ? "CR" : (_normal ? "Normal" : "MI"))

                                    Row {
                                        spacing: summaryPage._fw / 2
                                        VntLabel { text: qsTr("Compass") + (index + 1) }
                                        VntLabel {
                                            text:   _compassCell.stateText
                                            color:  _compassCell.stateText === "Normal" ? summaryPage._normalColor
                                                    : (_compassCell.stateText === "NC" ? _vntPal.text : summaryPage._errorColor)
                                        }
                                    }
                                    VehicleSummaryCompassDial {
                                        heading:        controller.compassDir[index]
                                        headingValid:   _compassCell._present && _compassCell._mag > 0
                                    }
                                    VntLabel {
                                        text:   (_compassCell._mag * 0.001).toFixed(2) + qsTr("GS")
                                        color:  _compassCell._normal ? _vntPal.text : summaryPage._errorColor
                                    }
                                }
                            }
                        }
                    }
                }

                //-------------------------------------------------------------
                // Radio

                VehicleSummaryBox {
                    width:      summaryPage.boxWidth
                    objectName: "radioBox"
                    boxName:    "Radio:"
                    stateText:  controller.calibratedChanCount >= 4
                                ? "Normal" + "  " + qsTr("%1 channels").arg(controller.calibratedChanCount)
                                : (controller.rcRawChanCount > 0 ? "Need calibration" : "Rc not connected")
                    stateColor: controller.calibratedChanCount >= 4 ? summaryPage._normalColor : summaryPage._errorColor

                    RCView {
                        anchors.fill:   parent
                        hand_type:      controller.transmitterMode
                        chan_count:     controller.calibratedChanCount
                        thr_value:      controller.throttleRcValue - 50
                        yaw_value:      controller.yawRcValue - 50
                        rol_value:      controller.rollRcValue - 50
                        pit_value:      controller.pitchRcValue - 50
                        bt1_value:      controller.button1RcValue - 50
                        bt2_value:      controller.button2RcValue - 50
                        bt3_value:      controller.button3RcValue - 50
                        bt4_value:      controller.button4RcValue - 50
                    }
                }

                //-------------------------------------------------------------
                // Flight controller

                VehicleSummaryBox {
                    width:      summaryPage.boxWidth
                    objectName: "controllerBox"
                    boxName:    "Controller:"
                    stateText:  _controllerLoader.item ? _controllerLoader.item.summaryTitle : ""
                    stateColor: _controllerLoader.item ? _controllerLoader.item.getSummaryColor() : summaryPage._normalColor

                    Loader {
                        id:             _controllerLoader
                        anchors.fill:   parent
                        source:         "qrc:/qml/Vantora/PX4/MorvikControllerSummaryMultirotor.qml"
                        onLoaded:       item.controller = controller
                    }
                }

                //-------------------------------------------------------------
                // Position sensors

                VehicleSummaryBox {
                    width:      summaryPage.boxWidth
                    id:         _posBox
                    objectName: "posSensorsBox"
                    boxName:    "Pos Sensors:"
                    stateText:  controller.altAbnormal ? "Altitude measurement not available."
                                : (controller.posAbnormal ? "Horizontal position measurement not available."
                                   : "Normal" + (controller.globalSensorAvailable ? "" : qsTr("  indoor positioning")))
                    stateColor: controller.altAbnormal ? summaryPage._errorColor
                                : (controller.posAbnormal ? summaryPage._warningColor : summaryPage._normalColor)

                    readonly property var  _sensor:    controller.currentPosSensor >= 0 ? controller.posSensors[controller.currentPosSensor] : null
                    readonly property bool _described: !!_sensor && _sensor.info_gotten
                    readonly property int  _dataType:  _sensor ? _sensor.dataType : -1
                    readonly property var  _dataTypeNames: ({ 0: "s_xy", 1: "s_z", 2: "s_xyz", 8: "v_xy", 9: "v_z", 10: "v_xyz",
                                                              16: "sv_xy", 17: "sv_z", 18: "sv_xyz" })
                    readonly property bool _hasXY:     [0, 2, 8, 10, 16, 18].indexOf(_dataType) >= 0
                    readonly property bool _hasZ:      [1, 2, 9, 10, 17, 18].indexOf(_dataType) >= 0
                    readonly property bool _posXY:     [0, 2, 16, 18].indexOf(_dataType) >= 0
                    readonly property bool _posZ:      [1, 2, 17, 18].indexOf(_dataType) >= 0
                    readonly property bool _velXY:     [8, 10, 16, 18].indexOf(_dataType) >= 0
                    readonly property bool _velZ:      [9, 10, 17, 18].indexOf(_dataType) >= 0

                    function _trustText() {
                        var text = ""
                        if (_hasXY) {
                            text = qsTr("TrustXY: ") + _sensor.trustXY.toFixed(2) + "m"
                        }
                        if (_hasZ) {
                            text += (_hasXY ? qsTr("  Z:") : qsTr("TrustZ: ")) + _sensor.trustZ.toFixed(2) + "m"
                        }
                        return text
                    }

                    function _positionText() {
                        var lines = []
                        if (_posXY) {
                            lines.push("PosX: " + _sensor.posX.toFixed(2) + "m", "PosY: " + _sensor.posY.toFixed(2) + "m")
                        }
                        if (_posZ) {
                            lines.push("PosZ: " + _sensor.posZ.toFixed(2) + "m")
                        }
                        if (_velXY) {
                            lines.push("VelX: " + _sensor.velX.toFixed(2) + "m/s", "VelY: " + _sensor.velY.toFixed(2) + "m/s")
                        }
                        if (_velZ) {
                            lines.push("VelZ: " + _sensor.velZ.toFixed(2) + "m/s")
                        }
                        return lines.join("\n")
                    }

                    VntFlickable {
                        id:                 _posDetails
                        anchors.top:        parent.top
                        anchors.left:       parent.left
                        anchors.right:      parent.right
                        anchors.bottom:     _posButtons.top
                        contentHeight:      _posDetailsColumn.height
                        flickableDirection: Flickable.VerticalFlick
                        clip:               true

                        Column {
                            id: _posDetailsColumn

                            VntLabel {
                                objectName: "currentSensorName"
                                text:       _posBox._sensor ? _posBox._sensor.name : "No sensor"
                                color:      summaryPage._warningColor
                            }
                            Column {
                                visible: _posBox._described

                                VntLabel {
                                    text: _posBox._described
                                          ? qsTr("Positioning: ") + (["Global", "Relative", "Ranging"][_posBox._sensor.posType] || "error")
                                          : ""
                                }
                                VntLabel {
                                    text: qsTr("Data type: ") + (_posBox._dataTypeNames[_posBox._dataType] || "")
                                }
                                VntLabel {
                                    text:   "Sensor data: "
                                    color:  summaryPage._warningColor
                                }
                                VntLabel { text: _posBox._described ? qsTr("Delay: ") + _posBox._sensor.delay.toFixed(2) + "s" : "" }
                                VntLabel {
                                    objectName: "trustText"
                                    text:       _posBox._described ? _posBox._trustText() : ""
                                }
                                VntLabel {
                                    visible:    _posBox._described && _posBox._sensor.posType === 0
                                    text:       _posBox._described ? qsTr("Latitude: ") + _posBox._sensor.lat.toFixed(7) : ""
                                }
                                VntLabel {
                                    visible:    _posBox._described && _posBox._sensor.posType === 0
                                    text:       _posBox._described ? qsTr("Longitude: ") + _posBox._sensor.lon.toFixed(7) : ""
                                }
                                VntLabel {
                                    objectName: "positionText"
                                    text:       _posBox._described ? _posBox._positionText() : ""
                                }
                            }
                        }
                    }

                    VntFlickable {
                        id:                 _posButtons
                        anchors.left:       parent.left
                        anchors.right:      parent.right
                        anchors.bottom:     parent.bottom
                        height:             summaryPage._fh * 3
                        contentWidth:       _posButtonRow.width
                        flickableDirection: Flickable.HorizontalFlick
                        clip:               true

                        Row {
                            id:         _posButtonRow
                            height:     parent.height
                            spacing:    summaryPage._fw / 2

                            Repeater {
                                model: controller.posSensors

                                Rectangle {
                                    objectName: "posSensorButton" + modelData.index
                                    visible:    modelData.present
                                    height:     _posButtonRow.height
                                    width:      _posButtonContent.width + summaryPage._fw
                                    color:      modelData.index === controller.currentPosSensor ? _vntPal.buttonHighlight : _vntPal.window

                                    Row {
                                        id:                 _posButtonContent
                                        anchors.centerIn:   parent
                                        spacing:            summaryPage._fw / 2

                                        VntLabel {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text:                   modelData.index
                                        }
                                        Rectangle {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width:                  summaryPage._fw
                                            height:                 width
                                            radius:                 width / 2
                                            color:                  modelData.available ? "#00FF00" : "grey"
                                        }
                                        Item {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width:                  summaryPage._fh * 2
                                            height:                 width

                                            Image {
                                                id:                 _sensorImage
                                                anchors.fill:       parent
                                                source:             modelData.imageResource
                                                sourceSize.height:  height
                                                fillMode:           Image.PreserveAspectFit
                                                visible:            modelData.available
                                            }
                                            Desaturate {
                                                anchors.fill:   _sensorImage
                                                source:         _sensorImage
                                                desaturation:   1.0
                                                visible:        !modelData.available
                                            }
                                        }
                                        VntLabel {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text:                   modelData.name
                                        }
                                    }

                                    MouseArea {
                                        anchors.fill:   parent
                                        onClicked:      controller.currentPosSensor = modelData.index
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
