import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The multirotor tuning page of the vendor's flight controller: battery
// measurement, ESC calibration, attitude gains, flight sensitivities and the
// low-battery return, in five sections that each save their own parameters.
// A sensitivity field is drawn in the text colour while the vehicle's gains
// follow it and in orange while they do not.
SetupPage {
    id:             tuningPage
    pageComponent:  pageComponent

    // One section: a header that folds the content.
    component Section: ColumnLayout {
        id:         _section
        property string title
        property bool   expanded: true
        default property alias content: _sectionContent.data
        Layout.fillWidth:   true
        spacing:            ScreenTools.defaultFontPixelHeight / 4

        VntButton {
            Layout.fillWidth:   true
            text:               (_section.expanded ? "\u25BE " : "\u25B8 ") + _section.title
            onClicked:          _section.expanded = !_section.expanded
        }
        ColumnLayout {
            id:                 _sectionContent
            Layout.fillWidth:   true
            Layout.leftMargin:  ScreenTools.defaultFontPixelWidth * 2
            visible:            _section.expanded
            spacing:            ScreenTools.defaultFontPixelHeight / 4
        }
    }

    // A label and a number field bound to one controller property.
    component NumberRow: RowLayout {
        id:         _row
        property string label
        property string unit
        property real   value
        property color  textColor: _rowPal.text
        signal edited(real value)
        spacing: ScreenTools.defaultFontPixelWidth

        VntPalette { id: _rowPal }

        VntLabel {
            text:                   _row.label
            wrapMode:               Text.WordWrap
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 34
        }
        VntTextField {
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 12
            // The vehicle's floats without their binary tail.
            text:                   isNaN(_row.value) ? "" : parseFloat(_row.value.toFixed(4)).toString()
            color:                  _row.textColor
            inputMethodHints:       Qt.ImhFormattedNumbersOnly
            onEditingFinished: {
                var number = parseFloat(text)
                if (!isNaN(number)) {
                    _row.edited(number)
                }
            }
        }
        VntLabel { text: _row.unit; visible: _row.unit !== "" }
    }

    Component {
        id: pageComponent

        ColumnLayout {
            id:         _column
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight / 2

            readonly property var  _vehicle:    controller.vehicle
            readonly property real _fieldWidth: ScreenTools.defaultFontPixelWidth * 12
            readonly property real _labelWidth: ScreenTools.defaultFontPixelWidth * 34

            MorvikTuningComponentController {
                id:                         controller
                batteryDividerButton:       _dividerButton
                batterySaveButton:          _batterySave
                escCalibrateStatusLog:      _escStatus
                escCalibrateButton:         _escCalibrate
                escCalibrateCancelButton:   _escCancel
                escSaveButton:              _escSave
                returnSaveButton:           _returnSave
                senseSaveButton:            _senseSave
                flightControlSaveButton:    _flightSave
            }

            VntPalette { id: _vntPal; colorGroupEnabled: enabled }

            // Whether the vehicle's gain parameters follow a sensitivity.
            function _follows(names, values) {
                for (var i = 0; i < names.length; i++) {
                    var fact = controller.parameterExists(-1, names[i]) ? controller.getParameterFact(-1, names[i], false) : null
                    if (!fact || Math.abs(fact.rawValue - values[i]) > 0.01) {
                        return false
                    }
                }
                return true
            }
            function _senseColor(follows) { return follows ? _vntPal.text : _vntPal.colorOrange }

            function _batteryTypeText() {
                if (controller.batteryType > 0 && controller.batteryType < controller.batteryTypeList.length) {
                    return controller.batteryTypeList[controller.batteryType]
                }
                var storage = controller.parameterExists(-1, "Bat_STVoltage") ? controller.getParameterFact(-1, "Bat_STVoltage", false) : null
                return qsTr("Unknown STVolt=") + (storage ? storage.rawValue : "")
            }

            Section {
                title: qsTr("battery Calibration")

                NumberRow { label: qsTr("Vehicle voltage:"); unit: "V"; value: controller.vehicleVoltage; onEdited: controller.vehicleVoltage = value }
                NumberRow { label: qsTr("Voltage divider:"); value: controller.voltageDivider; onEdited: controller.voltageDivider = value }
                RowLayout {
                    VntLabel { text: qsTr("Battery type:"); Layout.preferredWidth: _column._labelWidth }
                    VntComboBox {
                        objectName:     "batteryTypeCombo"
                        sizeToContents: true
                        model:          controller.batteryTypeList
                        currentIndex:   controller.batteryType
                        alternateText:  controller.batteryType === 0 ? _column._batteryTypeText() : ""
                        onActivated:    controller.batteryType = index
                    }
                }
                NumberRow { label: qsTr("Vehicle current:"); unit: "A"; value: controller.vehicleCurrent; onEdited: controller.vehicleCurrent = value }
                NumberRow { label: qsTr("Current divider:"); value: controller.currentDivider; onEdited: controller.currentDivider = value }
                NumberRow { label: qsTr("Battery Cells:"); unit: "S"; value: controller.batteryCells; onEdited: controller.batteryCells = Math.round(value) }
                VntLabel { text: qsTr("Measured voltage: %1").arg(controller.baterryVoltage.toFixed(2)) }
                VntLabel { text: qsTr("Measured current: %1").arg(controller.baterryCurrent.toFixed(2)) }
                VntLabel { text: qsTr("Tips: read voltage using a voltmeter,fill in the vehicle voltage column."); wrapMode: Text.WordWrap; Layout.fillWidth: true }
                VntLabel { text: qsTr("Click the Calculate button calculating a new voltage divider value."); wrapMode: Text.WordWrap; Layout.fillWidth: true }
                RowLayout {
                    VntButton { id: _dividerButton; objectName: "calculateButton"; text: qsTr("Calculate"); onClicked: controller.caculateDivider() }
                    VntButton { id: _batterySave; objectName: "batterySaveButton"; text: qsTr("Save parameter"); onClicked: controller.saveParameter(0) }
                }
            }

            Section {
                title: qsTr("ESC Calibration")

                VntLabel { text: qsTr("Tips: please remove the propellers before calibrating the ESC."); wrapMode: Text.WordWrap; Layout.fillWidth: true }
                NumberRow { label: qsTr("ESC calibration time:"); unit: "s"; value: controller.escCalibrateTime; onEdited: controller.escCalibrateTime = value }
                RowLayout {
                    VntButton { id: _escCalibrate; objectName: "escCalibrateButton"; text: qsTr("Calibrate"); onClicked: controller.escCalibrate() }
                    VntButton { id: _escCancel; objectName: "escCancelButton"; text: qsTr("Cancel"); onClicked: controller.escCalibCancel() }
                    VntLabel  { id: _escStatus; objectName: "escStatus"; text: "" }
                }
                NumberRow { label: qsTr("Start throttle:"); value: controller.startThrottle; onEdited: controller.startThrottle = value }
                VntLabel { text: qsTr("Tips: the start throttle should be set to where all rotors can spin after vehicle armed."); wrapMode: Text.WordWrap; Layout.fillWidth: true }
                NumberRow { label: qsTr("Full throttle ratio:"); value: controller.fullThrottleRatio; onEdited: controller.fullThrottleRatio = value }
                NumberRow { label: qsTr("NonLinear ratio:"); value: controller.escNonLinearRatio; onEdited: controller.escNonLinearRatio = value }
                VntLabel { text: qsTr("Tips: the value is 0.45 for esc with auto-braking, otherwise is 0.1, DJI is 0.7."); wrapMode: Text.WordWrap; Layout.fillWidth: true }
                VntButton { id: _escSave; objectName: "escSaveButton"; text: qsTr("Save parameter"); onClicked: controller.saveParameter(1) }
            }

            Section {
                title: qsTr("Stable flight tuning")

                NumberRow { label: qsTr("Roll gain(AC_Roll_b):"); value: controller.ac_roll_b; onEdited: controller.ac_roll_b = value }
                NumberRow { label: qsTr("Pitch gain(AC_Pitch_b):"); value: controller.ac_Pitch_b; onEdited: controller.ac_Pitch_b = value }
                RowLayout {
                    NumberRow {
                        label:      qsTr("Yaw gain(AC_Yaw_b):")
                        value:      Math.abs(controller.ac_Yaw_b)
                        onEdited:   controller.ac_Yaw_b = _reverse.checked ? -Math.abs(value) : Math.abs(value)
                    }
                    VntCheckBox {
                        id:         _reverse
                        text:       qsTr("reverse")
                        checked:    controller.ac_Yaw_b < 0
                        onClicked:  controller.ac_Yaw_b = checked ? -Math.abs(controller.ac_Yaw_b) : Math.abs(controller.ac_Yaw_b)
                    }
                }
                NumberRow { label: qsTr("Motor inertia time(AC_T):"); value: controller.ac_T; onEdited: controller.ac_T = value }
                NumberRow { label: qsTr("MaxLeanAngle:"); unit: "deg"; value: controller.acMaxLeanAngle; onEdited: controller.acMaxLeanAngle = value }
                NumberRow { label: qsTr("Attitude filter:"); value: controller.acBeta; onEdited: controller.acBeta = value }
                NumberRow {
                    label:      qsTr("Attitude feedback:")
                    value:      controller.acPitchRollFeedback
                    textColor:  _column._senseColor(_column._vehicle && _column._follows(
                                    [ "AC_Pitch_P1", "AC_Pitch_P2", "AC_Pitch_P3" ],
                                    [ _column._vehicle.get_Ps_from_RP_Feedback_P1(value), _column._vehicle.get_Ps_from_RP_Feedback_P2(value),
                                      _column._vehicle.get_Ps_from_RP_Feedback_P3(value) ]))
                    onEdited:   controller.acPitchRollFeedback = Math.round(value)
                }
                VntButton { id: _flightSave; objectName: "flightControlSaveButton"; text: qsTr("Save parameter"); onClicked: controller.saveParameter(4) }
            }

            Section {
                title: qsTr("Flight sensitivity tuning")

                NumberRow {
                    label:      qsTr("PitchRoll Sense:")
                    unit:       qsTr("deg/s")
                    value:      controller.acPRSense
                    textColor:  _column._senseColor(_column._vehicle && _column._follows(
                                    [ "AC_Pitch_TD4P1", "AC_Pitch_TD4P2", "AC_Pitch_TD4P3", "AC_Pitch_TD4P4", "PC_P1", "PC_P2", "PC_P2VelXY" ],
                                    [ _column._vehicle.get_Ps_from_RP_Sense_P1(value), _column._vehicle.get_Ps_from_RP_Sense_P2(value),
                                      _column._vehicle.get_Ps_from_RP_Sense_P3(value), _column._vehicle.get_Ps_from_RP_Sense_P4(value),
                                      _column._vehicle.get_Ps_from_RP_Sense_PCP1(value), _column._vehicle.get_Ps_from_RP_Sense_PCP2(value),
                                      _column._vehicle.get_Ps_from_RP_Sense_PCP2VelXY(value) ]))
                    onEdited:   controller.acPRSense = Math.round(value)
                }
                NumberRow {
                    label:      qsTr("Yaw Sense:")
                    unit:       qsTr("deg/s")
                    value:      controller.acYawSense
                    textColor:  _column._senseColor(_column._vehicle && _column._follows(
                                    [ "AC_Yaw_TD4P1", "AC_Yaw_TD4P2", "AC_Yaw_TD4P3", "AC_Yaw_TD4P4" ],
                                    [ _column._vehicle.get_Ps_from_Yaw_Sense_P1(value), _column._vehicle.get_Ps_from_Yaw_Sense_P2(value),
                                      _column._vehicle.get_Ps_from_Yaw_Sense_P3(value), _column._vehicle.get_Ps_from_Yaw_Sense_P4(value) ]))
                    onEdited:   controller.acYawSense = Math.round(value)
                }
                NumberRow {
                    label:      qsTr("Altitude Sense:")
                    value:      controller.senseHeight
                    textColor:  _column._senseColor(_column._vehicle && _column._follows(
                                    [ "PC_Z_TD4P1", "PC_Z_TD4P2", "PC_Z_TD4P3", "PC_Z_TD4P4" ],
                                    [ _column._vehicle.get_Ps_from_Height_Sense_P1(value), _column._vehicle.get_Ps_from_Height_Sense_P2(value),
                                      _column._vehicle.get_Ps_from_Height_Sense_P3(value), _column._vehicle.get_Ps_from_Height_Sense_P4(value) ]))
                    onEdited:   controller.senseHeight = Math.round(value)
                }
                NumberRow { label: qsTr("Max AccXY:"); unit: qsTr("m/s^2"); value: controller.pcMaxAccXY; onEdited: controller.pcMaxAccXY = value }
                NumberRow { label: qsTr("Max VelXY:"); unit: qsTr("m/s"); value: controller.pcMaxVelXY; onEdited: controller.pcMaxVelXY = value }
                NumberRow { label: qsTr("Max VelUp:"); unit: qsTr("m/s"); value: controller.pcMaxVelUp; onEdited: controller.pcMaxVelUp = value }
                NumberRow { label: qsTr("Max VelDn:"); unit: qsTr("m/s"); value: controller.pcMaxVelDn; onEdited: controller.pcMaxVelDn = value }
                VntButton { id: _senseSave; objectName: "senseSaveButton"; text: qsTr("Save parameter"); onClicked: controller.saveParameter(3) }
            }

            Section {
                title: qsTr("Return to launch")

                NumberRow { label: qsTr("Alarm voltage:"); unit: "V"; value: controller.alarmVoltage; onEdited: controller.alarmVoltage = value }
                VntLabel { text: qsTr("Vehicle will alarm when voltage is lower than Alarm Voltage."); wrapMode: Text.WordWrap; Layout.fillWidth: true }
                NumberRow { label: qsTr("Return voltage:"); unit: "V"; value: controller.returnVoltage; onEdited: controller.returnVoltage = value }
                VntLabel { text: qsTr("Vehicle will perform Return Home when voltage is lower than Return Voltage."); wrapMode: Text.WordWrap; Layout.fillWidth: true }
                NumberRow { label: qsTr("Land voltage:"); unit: "V"; value: controller.landVoltage; onEdited: controller.landVoltage = value }
                VntLabel { text: qsTr("Vehicle will land when voltage is lower than Land Voltage."); wrapMode: Text.WordWrap; Layout.fillWidth: true }
                NumberRow { label: qsTr("Return range:"); unit: "m"; value: controller.returnRange; onEdited: controller.returnRange = value }
                VntLabel { text: qsTr("Within this range the vehicle returns home directly."); wrapMode: Text.WordWrap; Layout.fillWidth: true }
                NumberRow { label: qsTr("Return height:"); unit: "m"; value: controller.returnHeight; onEdited: controller.returnHeight = value }
                VntLabel { text: qsTr("Outside the return range the vehicle climbs to this height above takeoff before returning."); wrapMode: Text.WordWrap; Layout.fillWidth: true }
                NumberRow { label: qsTr("Return speed:"); unit: qsTr("m/s"); value: controller.returnSpeed; onEdited: controller.returnSpeed = value }
                VntLabel { text: qsTr("Horizontal speed of the return flight."); wrapMode: Text.WordWrap; Layout.fillWidth: true }
                NumberRow { label: qsTr("Land speed(10 meters above ground):"); unit: qsTr("m/s"); value: controller.returnVelLast; onEdited: controller.returnVelLast = value }
                VntLabel { text: qsTr("Descent speed of the last 10 meters of a landing."); wrapMode: Text.WordWrap; Layout.fillWidth: true }
                VntButton { id: _returnSave; objectName: "returnSaveButton"; text: qsTr("Save parameter"); onClicked: controller.saveParameter(2) }
            }
        }
    }
}
