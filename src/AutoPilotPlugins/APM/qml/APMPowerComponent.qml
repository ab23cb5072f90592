import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.FactSystem 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Battery monitors of an ArduPilot vehicle (BATT_ and BATT2_): the monitor
// type, capacity and arming voltage, the power sensor (a known module sets
// the pins and scales at once), the voltage multiplier and amps per volt with
// calculators from a measured value, and ESC calibration on the next boot.
SetupPage {
    id:             powerPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight

            FactPanelController { id: controller }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            readonly property var _vehicle: controller.vehicle

            // Known power sensors: the values they need, as the makers publish them.
            readonly property var sensors: [
                { name: qsTr("Power Module 90A"),                     voltPin: 2,  currPin: 3,  voltMult: 10.1,  ampPerVolt: 17.0 },
                { name: qsTr("Power Module HV"),                      voltPin: 2,  currPin: 3,  voltMult: 12.02, ampPerVolt: 39.877 },
                { name: qsTr("3DR Iris"),                             voltPin: 13, currPin: 12, voltMult: 12.02, ampPerVolt: 17.0 },
                { name: qsTr("Blue Robotics Power Sense Module R2"), voltPin: 2,  currPin: 3,  voltMult: 11.000, ampPerVolt: 37.8788, ampOffset: 0.330 },
                { name: qsTr("Other") }
            ]

            function _fact(name) {
                return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name, false) : null
            }

            function _near(a, b) { return Math.abs(a - b) < 0.001 }

            // Index of the sensor whose values the battery's parameters hold; "Other" when none.
            function sensorIndex(prefix) {
                var voltPin = _fact(prefix + "VOLT_PIN"), currPin = _fact(prefix + "CURR_PIN")
                var voltMult = _fact(prefix + "VOLT_MULT"), ampPerVolt = _fact("r." + prefix + "AMP_PERVLT")
                var ampOffset = _fact(prefix + "AMP_OFFSET")
                if (!voltPin || !currPin || !voltMult || !ampPerVolt) {
                    return sensors.length - 1
                }
                for (var i = 0; i < sensors.length - 1; i++) {
                    var s = sensors[i]
                    if (voltPin.rawValue == s.voltPin && currPin.rawValue == s.currPin && _near(voltMult.rawValue, s.voltMult)
                            && _near(ampPerVolt.rawValue, s.ampPerVolt)
                            && (s.ampOffset === undefined || (ampOffset && _near(ampOffset.rawValue, s.ampOffset)))) {
                        return i
                    }
                }
                return sensors.length - 1
            }

            function setSensor(prefix, index) {
                var s = sensors[index]
                if (s.voltPin === undefined) {
                    return
                }
                var values = [ [ prefix + "VOLT_PIN", s.voltPin ], [ prefix + "CURR_PIN", s.currPin ], [ prefix + "VOLT_MULT", s.voltMult ],
                               [ "r." + prefix + "AMP_PERVLT", s.ampPerVolt ], [ prefix + "AMP_OFFSET", s.ampOffset === undefined ? 0 : s.ampOffset ] ]
                for (var i = 0; i < values.length; i++) {
                    var f = _fact(values[i][0])
                    if (f) {
                        f.rawValue = values[i][1]
                    }
                }
            }

            // The battery the vehicle reports for the box at index, or null.
            function reportedBattery(index) {
                var batteries = _vehicle ? _vehicle.batteries : null
                return batteries && index < batteries.count ? batteries.get(index) : null
            }

            // The new scale that makes the vehicle's reading match a measurement: NaN when it cannot.
            function rescale(measured, current, reading) {
                var m = parseFloat(measured)
                if (isNaN(m) || m <= 0 || !(reading > 0) || !(current > 0)) {
                    return NaN
                }
                return current * m / reading
            }

            function _show(title, text) {
                messageDialog.title = title
                messageText.text = text
                messageDialog.open()
            }

            Dialog {
                id:                 messageDialog
                objectName:         "messageDialog"
                modal:              true
                standardButtons:    Dialog.Ok
                width:              ScreenTools.defaultFontPixelWidth * 50
                VntLabel {
                    id:         messageText
                    width:      parent.width
                    wrapMode:   Text.WordWrap
                }
            }

            Flow {
                width:      parent.width
                spacing:    ScreenTools.defaultFontPixelWidth * 2

                Repeater {
                    model: [ { title: qsTr("Battery 1"), prefix: "BATT_" }, { title: qsTr("Battery 2"), prefix: "BATT2_" } ]

                    Column {
                        id:         battery
                        objectName: "battery" + (index + 1)
                        spacing:    ScreenTools.defaultFontPixelHeight * 0.25
                        visible:    _monitor !== null

                        readonly property int    batteryIndex:  index
                        readonly property string prefix:        modelData.prefix
                        readonly property var    _monitor:      innerColumn._fact(prefix + "MONITOR")
                        readonly property bool   _enabled:      _monitor ? _monitor.rawValue != 0 : false
                        readonly property var    _voltMult:     innerColumn._fact(prefix + "VOLT_MULT")
                        readonly property var    _ampPerVolt:   innerColumn._fact("r." + prefix + "AMP_PERVLT")
                        readonly property int    _sensor:       innerColumn.sensorIndex(prefix)
                        property bool            _rebootNeeded: false

                        VntLabel { text: modelData.title; font.bold: true }

                        Rectangle {
                            width:  batteryGrid.width + ScreenTools.defaultFontPixelWidth * 2
                            height: batteryGrid.height + ScreenTools.defaultFontPixelHeight
                            color:  vntPal.windowShade

                            GridLayout {
                                id:             batteryGrid
                                x:              ScreenTools.defaultFontPixelWidth
                                y:              ScreenTools.defaultFontPixelHeight * 0.5
                                columns:        3
                                columnSpacing:  ScreenTools.defaultFontPixelWidth
                                rowSpacing:     ScreenTools.defaultFontPixelHeight * 0.25

                                VntLabel { text: qsTr("Battery monitor:") }
                                VntComboBox {
                                    objectName:             "monitor" + (battery.batteryIndex + 1)
                                    Layout.columnSpan:      2
                                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 26
                                    model:                  battery._monitor ? battery._monitor.enumStrings : []
                                    currentIndex:           battery._monitor ? battery._monitor.enumIndex : -1
                                    onActivated: {
                                        battery._monitor.enumIndex = index
                                        battery._rebootNeeded = true
                                    }
                                }

                                VntLabel { text: qsTr("Battery capacity:"); visible: battery._enabled }
                                FactTextField {
                                    Layout.columnSpan: 2; visible: battery._enabled; showUnits: true
                                    fact: innerColumn._fact(battery.prefix + "CAPACITY")
                                }
                                VntLabel { text: qsTr("Minimum arming voltage:"); visible: battery._enabled && armVolt.fact !== null }
                                FactTextField {
                                    id: armVolt
                                    Layout.columnSpan: 2; visible: battery._enabled && fact !== null; showUnits: true
                                    fact: innerColumn._fact("r." + battery.prefix + "ARM_VOLT")
                                }

                                VntLabel { text: qsTr("Power sensor:"); visible: battery._enabled }
                                VntComboBox {
                                    objectName:             "powerSensor" + (battery.batteryIndex + 1)
                                    Layout.columnSpan:      2
                                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 26
                                    visible:                battery._enabled
                                    model:                  innerColumn.sensors.map(function(s) { return s.name })
                                    currentIndex:           battery._sensor
                                    onActivated: {
                                        innerColumn.setSensor(battery.prefix, index)
                                        currentIndex = Qt.binding(function() { return battery._sensor })
                                    }
                                }

                                // Pins are only asked for a sensor the page does not know.
                                VntLabel { text: qsTr("Current pin:"); visible: battery._enabled && battery._sensor === innerColumn.sensors.length - 1 }
                                APMParameterRow {
                                    Layout.columnSpan: 2; labelWidth: 0; label: " "
                                    factController: controller; parameter: battery.prefix + "CURR_PIN"
                                    visible: fact !== null && battery._enabled && battery._sensor === innerColumn.sensors.length - 1
                                }
                                VntLabel { text: qsTr("Voltage pin:"); visible: battery._enabled && battery._sensor === innerColumn.sensors.length - 1 }
                                APMParameterRow {
                                    Layout.columnSpan: 2; labelWidth: 0; label: " "
                                    factController: controller; parameter: battery.prefix + "VOLT_PIN"
                                    visible: fact !== null && battery._enabled && battery._sensor === innerColumn.sensors.length - 1
                                }

                                VntLabel { text: qsTr("Voltage multiplier:"); visible: battery._enabled }
                                FactTextField { visible: battery._enabled; fact: battery._voltMult }
                                VntButton {
                                    objectName: "calcVoltMult" + (battery.batteryIndex + 1)
                                    visible:    battery._enabled
                                    text:       qsTr("Calculate")
                                    onClicked: {
                                        calcDialog.battery = battery
                                        calcDialog.voltage = true
                                        calcDialog.open()
                                    }
                                }
                                VntLabel { text: qsTr("Amps per volt:"); visible: battery._enabled }
                                FactTextField { visible: battery._enabled; fact: battery._ampPerVolt }
                                VntButton {
                                    objectName: "calcAmpsPerVolt" + (battery.batteryIndex + 1)
                                    visible:    battery._enabled
                                    text:       qsTr("Calculate")
                                    onClicked: {
                                        calcDialog.battery = battery
                                        calcDialog.voltage = false
                                        calcDialog.open()
                                    }
                                }
                                VntLabel { text: qsTr("Amps offset:"); visible: battery._enabled && ampOffset.fact !== null }
                                FactTextField {
                                    id: ampOffset
                                    Layout.columnSpan: 2; visible: battery._enabled && fact !== null; showUnits: true
                                    fact: innerColumn._fact(battery.prefix + "AMP_OFFSET")
                                }
                            }
                        }

                        Row {
                            spacing:    ScreenTools.defaultFontPixelWidth
                            visible:    battery._rebootNeeded

                            VntLabel {
                                anchors.verticalCenter: parent.verticalCenter
                                text:   qsTr("Requires vehicle reboot")
                                color:  vntPal.warningText
                            }
                            VntButton {
                                text: qsTr("Reboot vehicle")
                                onClicked: {
                                    innerColumn._vehicle.rebootVehicle()
                                    battery._rebootNeeded = false
                                }
                            }
                        }
                    }
                }
            }

            // The voltage multiplier or amps per volt from a value measured on the vehicle.
            Dialog {
                id:                 calcDialog
                objectName:         "calcDialog"
                modal:              true
                standardButtons:    Dialog.Close
                title:              voltage ? qsTr("Calculate Voltage Multiplier") : qsTr("Calculate Amps per Volt")

                property var  battery: null
                property bool voltage: true

                readonly property var    _reported: battery ? innerColumn.reportedBattery(battery.batteryIndex) : null
                readonly property var    _reading:  _reported ? (voltage ? _reported.voltage : _reported.current) : null
                readonly property var    _scale:    battery ? (voltage ? battery._voltMult : battery._ampPerVolt) : null

                Column {
                    spacing: ScreenTools.defaultFontPixelHeight * 0.5

                    VntLabel {
                        width:      ScreenTools.defaultFontPixelWidth * 50
                        wrapMode:   Text.WordWrap
                        text:       calcDialog.voltage
                                    ? qsTr("Measure the battery voltage with an external voltmeter and enter the value below. Click Calculate to set the new voltage multiplier.")
                                    : qsTr("Measure the current draw with an external current meter and enter the value below. Click Calculate to set the new amps per volt.")
                    }
                    Row {
                        spacing: ScreenTools.defaultFontPixelWidth
                        VntLabel { text: calcDialog.voltage ? qsTr("Measured voltage:") : qsTr("Measured current:"); anchors.verticalCenter: parent.verticalCenter }
                        VntTextField { id: measured; objectName: "measuredValue"; width: ScreenTools.defaultFontPixelWidth * 10 }
                    }
                    VntLabel {
                        text: (calcDialog.voltage ? qsTr("Vehicle voltage: %1") : qsTr("Vehicle current: %1"))
                              .arg(calcDialog._reading ? calcDialog._reading.valueString : qsTr("not reported"))
                    }
                    VntButton {
                        text: qsTr("Calculate")
                        onClicked: {
                            var value = innerColumn.rescale(measured.text, calcDialog._scale ? calcDialog._scale.rawValue : NaN,
                                                            calcDialog._reading ? calcDialog._reading.rawValue : NaN)
                            if (isNaN(value)) {
                                innerColumn._show(calcDialog.title, qsTr("The value cannot be calculated: the measured value and the vehicle's reading must both be above zero."))
                            } else {
                                calcDialog._scale.rawValue = value
                                calcDialog.close()
                            }
                        }
                    }
                }
            }

            // ESC calibration: ArduPilot runs it at the next boot.
            Column {
                id:         escColumn
                spacing:    ScreenTools.defaultFontPixelHeight * 0.25
                visible:    _escCalibration !== null

                readonly property var _escCalibration: innerColumn._fact("ESC_CALIBRATION")

                VntLabel { text: qsTr("ESC Calibration"); font.bold: true }
                Rectangle {
                    width:  escSteps.width + ScreenTools.defaultFontPixelWidth * 2
                    height: escSteps.height + ScreenTools.defaultFontPixelHeight
                    color:  vntPal.windowShade

                    Column {
                        id:         escSteps
                        x:          ScreenTools.defaultFontPixelWidth
                        y:          ScreenTools.defaultFontPixelHeight * 0.5
                        spacing:    ScreenTools.defaultFontPixelHeight * 0.25

                        VntLabel { color: vntPal.warningText; text: qsTr("WARNING: Remove props prior to calibration!") }
                        VntLabel { text: qsTr("Follow these steps to calibrate the ESCs:") }
                        VntLabel { text: qsTr("1. Click the Calibrate button below.") }
                        VntLabel { text: qsTr("2. Disconnect the battery and USB.") }
                        VntLabel { text: qsTr("3. Connect the battery. The ESCs calibrate when the vehicle boots; wait for their tones.") }
                        VntLabel { text: qsTr("4. Disconnect the battery and reconnect it to use the vehicle normally.") }
                        APMParameterRow { factController: controller; parameter: "ESC_CALIBRATION" }
                        VntButton {
                            objectName: "calibrateEscs"
                            text:       qsTr("Calibrate")
                            // 3: calibrate every ESC at the next boot.
                            onClicked:  escColumn._escCalibration.rawValue = 3
                        }
                    }
                }
            }
        }
    }
}
