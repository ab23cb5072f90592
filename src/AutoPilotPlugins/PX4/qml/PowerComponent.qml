import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.PX4 1.0
import Vantora.ScreenTools 1.0

// Power: ESC calibration, UAVCAN motor assignment and one box of battery
// parameters per battery, with helpers that correct the voltage divider and
// amps per volt from a measured value.
SetupPage {
    id:             powerPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight * 0.5

            PowerComponentController {
                id: controller
                onOldFirmware:              innerColumn._show(qsTr("ESC Calibration"), qsTr("%1 cannot perform ESC Calibration with this version of firmware. You will need to upgrade to a newer firmware.").arg(Qt.application.name))
                onNewerFirmware:            innerColumn._show(qsTr("ESC Calibration"), qsTr("%1 cannot perform ESC Calibration with this version of firmware. You will need to upgrade %1.").arg(Qt.application.name))
                onBatteryConnected:         innerColumn._show(qsTr("ESC Calibration"), qsTr("Performing calibration. This will take a few seconds.."))
                onCalibrationFailed:        innerColumn._show(qsTr("ESC Calibration failed"), errorMessage)
                onCalibrationSuccess:       innerColumn._show(qsTr("ESC Calibration"), qsTr("Calibration complete. You can disconnect your battery now if you like."))
                onConnectBattery:           innerColumn._show(qsTr("ESC Calibration"), "<font color=\"" + vntPal.warningText + "\">" + qsTr("WARNING: Props must be removed from vehicle prior to performing ESC calibration.") + "</font>" + qsTr(" Connect the battery now and calibration will begin."))
                onDisconnectBattery:        innerColumn._show(qsTr("ESC Calibration failed"), qsTr("You must disconnect the battery prior to performing ESC Calibration. Disconnect your battery and try again."))
            }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            readonly property var _vehicle: controller.vehicle
            readonly property int _batteryCount: {
                var count = 0
                while (controller.parameterExists(-1, "BAT" + (count + 1) + "_N_CELLS")) {
                    count++
                }
                return Math.max(count, 1)
            }
            readonly property bool _indexedBatteries: controller.parameterExists(-1, "BAT1_N_CELLS")

            // The battery group the vehicle reports for the box at index, or null.
            function _reportedBattery(index) {
                var batteries = _vehicle ? _vehicle.batteries : null
                return batteries && index < batteries.count ? batteries.get(index) : null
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
                    textFormat: Text.StyledText
                }
            }

            Repeater {
                model: innerColumn._batteryCount

                VntGroupBox {
                    width:  innerColumn.width
                    title:  innerColumn._batteryCount > 1 ? qsTr("Battery ") + (index + 1) : qsTr("Battery")

                    BatteryParams {
                        id:                 battery
                        factController:     controller
                        batteryIndex:       innerColumn._indexedBatteries ? index + 1 : 0
                    }

                    GridLayout {
                        columns:        2
                        columnSpacing:  ScreenTools.defaultFontPixelWidth

                        VntLabel { text: qsTr("Source") }
                        VntComboBox {
                            objectName:     "batterySource"
                            enabled:        !!battery.source
                            model:          battery.source ? battery.source.enumStrings : []
                            currentIndex:   battery.source ? battery.source.enumIndex : -1
                            onActivated:    if (battery.source) { battery.source.enumIndex = index }
                        }
                        VntLabel { text: qsTr("Number of Cells (in Series)") }
                        FactTextField { objectName: "batteryCells"; fact: battery.cells; enabled: !!battery.cells }
                        VntLabel { text: qsTr("Full Voltage (per cell)") }
                        FactTextField { objectName: "batteryChargedVoltage"; fact: battery.chargedVoltage; enabled: !!battery.chargedVoltage }
                        VntLabel { text: qsTr("Empty Voltage (per cell)") }
                        FactTextField { objectName: "batteryEmptyVoltage"; fact: battery.emptyVoltage; enabled: !!battery.emptyVoltage }
                        VntLabel { text: qsTr("Battery Max:") }
                        VntLabel { text: battery.maxVoltage.toFixed(1) + " V" }
                        VntLabel { text: qsTr("Battery Min:") }
                        VntLabel { text: battery.minVoltage.toFixed(1) + " V" }
                        VntLabel { text: qsTr("Voltage Drop on Full Load (per cell)"); visible: showAdvanced.checked }
                        FactTextField {
                            objectName: "batteryLoadDrop"
                            visible:    showAdvanced.checked
                            fact:       battery.loadDrop
                            enabled:    !!battery.loadDrop
                        }
                        VntLabel { text: qsTr("Compensated Minimum Voltage:"); visible: showAdvanced.checked }
                        VntLabel {
                            objectName: "compensatedMinVoltage"
                            visible:    showAdvanced.checked
                            text:       battery.compensatedMinVoltage.toFixed(1) + " V"
                        }
                        VntLabel { text: qsTr("Voltage divider") }
                        FactTextField { objectName: "batteryVoltageDivider"; fact: battery.voltageDivider; enabled: !!battery.voltageDivider }
                        VntLabel { text: qsTr("Amps per volt") }
                        FactTextField { objectName: "batteryAmpsPerVolt"; fact: battery.ampsPerVolt; enabled: !!battery.ampsPerVolt }

                        VntLabel { text: qsTr("Calculate Voltage Divider") }
                        Row {
                            spacing: ScreenTools.defaultFontPixelWidth
                            VntLabel { text: qsTr("Measured voltage:"); anchors.verticalCenter: parent.verticalCenter }
                            VntTextField { id: measuredVoltage; width: ScreenTools.defaultFontPixelWidth * 8 }
                            VntButton {
                                text: qsTr("Calculate")
                                enabled: !!battery.voltageDivider && !!innerColumn._reportedBattery(index)
                                onClicked: {
                                    var value = controller.calculateVoltageDivider(parseFloat(measuredVoltage.text), battery.voltageDivider.rawValue,
                                                                                   innerColumn._reportedBattery(index).voltage.rawValue)
                                    if (isNaN(value)) {
                                        innerColumn._show(qsTr("Calculate Voltage Divider"), qsTr("The voltage divider cannot be calculated from these values."))
                                    } else {
                                        battery.voltageDivider.rawValue = value
                                    }
                                }
                            }
                        }
                        VntLabel { text: qsTr("Calculate Amps per Volt") }
                        Row {
                            spacing: ScreenTools.defaultFontPixelWidth
                            VntLabel { text: qsTr("Measured current:"); anchors.verticalCenter: parent.verticalCenter }
                            VntTextField { id: measuredCurrent; width: ScreenTools.defaultFontPixelWidth * 8 }
                            VntButton {
                                text: qsTr("Calculate")
                                enabled: !!battery.ampsPerVolt && !!innerColumn._reportedBattery(index)
                                onClicked: {
                                    var value = controller.calculateAmpsPerVolt(parseFloat(measuredCurrent.text), battery.ampsPerVolt.rawValue,
                                                                                innerColumn._reportedBattery(index).current.rawValue)
                                    if (isNaN(value)) {
                                        innerColumn._show(qsTr("Calculate Amps per Volt"), qsTr("Amps per volt cannot be calculated from these values."))
                                    } else {
                                        battery.ampsPerVolt.rawValue = value
                                    }
                                }
                            }
                        }
                    }

                    Image {
                        anchors.right:  parent.right
                        width:          ScreenTools.defaultFontPixelWidth * 12
                        fillMode:       Image.PreserveAspectFit
                        sourceSize.width: width
                        source:         "/qmlimages/PowerComponentBattery_0" + Math.min(Math.max(battery.cellCount, 1), 6) + "cell.svg"
                    }
                }
            }

            VntGroupBox {
                width:  innerColumn.width
                title:  qsTr("ESC PWM Minimum and Maximum Calibration")

                Column {
                    spacing: ScreenTools.defaultFontPixelHeight * 0.5
                    VntLabel {
                        color:  vntPal.warningText
                        text:   qsTr("WARNING: Propellers must be removed from vehicle prior to performing ESC calibration.")
                    }
                    VntLabel { text: qsTr("You must use USB connection for this operation.") }
                    VntButton {
                        text:       qsTr("Calibrate")
                        width:      ScreenTools.defaultFontPixelWidth * 20
                        onClicked:  controller.calibrateEsc()
                    }
                }
            }

            VntCheckBox {
                id:         showAdvanced
                objectName: "showAdvanced"
                text:       qsTr("Show Advanced Settings")
            }

            VntCheckBox {
                id:     showUAVCAN
                text:   qsTr("Show UAVCAN Settings")
            }

            VntGroupBox {
                id:         uavcanBus
                width:      innerColumn.width
                visible:    showUAVCAN.checked
                title:      qsTr("UAVCAN Bus Configuration")

                readonly property var _uavcanEnable: controller.parameterExists(-1, "UAVCAN_ENABLE") ? controller.getParameterFact(-1, "UAVCAN_ENABLE") : null

                Row {
                    spacing: ScreenTools.defaultFontPixelWidth
                    VntComboBox {
                        objectName:     "uavcanEnable"
                        enabled:        !!uavcanBus._uavcanEnable
                        model:          uavcanBus._uavcanEnable ? uavcanBus._uavcanEnable.enumStrings : []
                        currentIndex:   uavcanBus._uavcanEnable ? uavcanBus._uavcanEnable.enumIndex : -1
                        onActivated:    if (uavcanBus._uavcanEnable) { uavcanBus._uavcanEnable.enumIndex = index }
                    }
                    VntLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        text:                   qsTr("Change required restart")
                    }
                }
            }

            VntGroupBox {
                width:      innerColumn.width
                visible:    showUAVCAN.checked
                title:      qsTr("UAVCAN Motor Index and Direction Assignment")

                Column {
                    spacing: ScreenTools.defaultFontPixelHeight * 0.5
                    VntLabel {
                        color:  vntPal.warningText
                        text:   qsTr("WARNING: Propellers must be removed from vehicle prior to performing UAVCAN ESC configuration.")
                    }
                    VntLabel { text: qsTr("ESC parameters will only be accessible in the editor after assignment.") }
                    VntLabel { text: qsTr("Start the process, then turn each motor into its turn direction, in the order of their motor indices.") }
                    Row {
                        spacing: ScreenTools.defaultFontPixelWidth
                        VntButton { text: qsTr("Start Assignment"); onClicked: controller.startBusConfigureActuators() }
                        VntButton { text: qsTr("Stop Assignment");  onClicked: controller.stopBusConfigureActuators() }
                    }
                }
            }
        }
    }
}
