import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.FactSystem 1.0
import Vantora.ScreenTools 1.0

// Traditional helicopter setup: the eight servo outputs, the swashplate, the
// rotor speed controller with its throttle curve and governor, the collective
// curve of stabilise mode, the tail and the servo manual mode.
SetupPage {
    id:             heliPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight

            FactPanelController { id: controller }

            function _fact(name) {
                return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name, false) : null
            }

            Column {
                id:         servoColumn
                spacing:    ScreenTools.defaultFontPixelHeight * 0.25

                VntLabel { text: qsTr("Servo Setup"); font.bold: true }

                readonly property real _numberWidth:    ScreenTools.defaultFontPixelWidth * 6
                readonly property real _functionWidth:  ScreenTools.defaultFontPixelWidth * 20
                readonly property real _valueWidth:     ScreenTools.defaultFontPixelWidth * 9

                Row {
                    spacing: ScreenTools.defaultFontPixelWidth
                    VntLabel { width: servoColumn._numberWidth;   text: qsTr("Servo") }
                    VntLabel { width: servoColumn._functionWidth; text: qsTr("Function") }
                    VntLabel { width: servoColumn._valueWidth;    text: qsTr("Min") }
                    VntLabel { width: servoColumn._valueWidth;    text: qsTr("Max") }
                    VntLabel { width: servoColumn._valueWidth;    text: qsTr("Trim") }
                    VntLabel { text: qsTr("Reversed") }
                }

                // One row per servo output the vehicle has.
                Repeater {
                    model: 8

                    Row {
                        id:         servoRow
                        objectName: "servo" + (index + 1)
                        spacing:    ScreenTools.defaultFontPixelWidth
                        visible:    _function !== null

                        readonly property int  servo:       index + 1
                        readonly property var  _function:   innerColumn._fact("SERVO" + servo + "_FUNCTION")
                        readonly property var  _reversed:   innerColumn._fact("SERVO" + servo + "_REVERSED")
                        readonly property real _numberWidth:   servoColumn._numberWidth
                        readonly property real _functionWidth: servoColumn._functionWidth
                        readonly property real _valueWidth:    servoColumn._valueWidth

                        VntLabel { width: servoRow._numberWidth; text: servoRow.servo; anchors.verticalCenter: parent.verticalCenter }
                        VntComboBox {
                            width:          servoRow._functionWidth
                            model:          servoRow._function ? servoRow._function.enumStrings : []
                            currentIndex:   servoRow._function ? servoRow._function.enumIndex : -1
                            onActivated:    servoRow._function.enumIndex = index
                        }
                        Repeater {
                            model: [ "_MIN", "_MAX", "_TRIM" ]
                            FactTextField {
                                width:      servoRow._valueWidth
                                fact:       innerColumn._fact("SERVO" + servoRow.servo + modelData)
                                enabled:    fact !== null
                            }
                        }
                        VntCheckBox {
                            anchors.verticalCenter: parent.verticalCenter
                            enabled:    servoRow._reversed !== null
                            checked:    servoRow._reversed ? servoRow._reversed.rawValue != 0 : false
                            onClicked:  servoRow._reversed.rawValue = checked ? 1 : 0
                        }
                    }
                }
            }

            Flow {
                width:      parent.width
                spacing:    ScreenTools.defaultFontPixelWidth * 2

                APMParameterSection {
                    title:          qsTr("Swashplate Setup")
                    factController: controller
                    parameters:     [ "H_SW_TYPE", "H_SW_COL_DIR", "H_SW_LIN_SVO", "H_FLYBAR_MODE", "H_COL_MIN", "H_COL_MID", "H_COL_MAX", "H_CYC_MAX" ]
                }
                APMParameterSection {
                    title:          qsTr("Throttle Settings")
                    factController: controller
                    parameters:     [ "H_RSC_MODE", "H_RSC_CRITICAL", "H_RSC_RAMP_TIME", "H_RSC_RUNUP_TIME", "H_RSC_SETPOINT", "H_RSC_IDLE",
                                      "H_RSC_THRCRV_0", "H_RSC_THRCRV_25", "H_RSC_THRCRV_50", "H_RSC_THRCRV_75", "H_RSC_THRCRV_100" ]
                }
                APMParameterSection {
                    title:          qsTr("Governor Settings")
                    factController: controller
                    parameters:     [ "H_RSC_GOV_SETPNT", "H_RSC_GOV_DISGAG", "H_RSC_GOV_DROOP", "H_RSC_GOV_TCGAIN", "H_RSC_GOV_RANGE",
                                      "H_RSC_GOV_COMP", "H_RSC_GOV_FF", "H_RSC_GOV_RPM", "H_RSC_GOV_TORQUE" ]
                }
                Column {
                    spacing: ScreenTools.defaultFontPixelHeight * 0.25

                    VntLabel { text: qsTr("Miscellaneous Settings"); font.bold: true }
                    APMParameterSection {
                        title:          qsTr("* Stabilize Collective Curve *")
                        factController: controller
                        parameters:     [ "IM_STB_COL_1", "IM_STB_COL_2", "IM_STB_COL_3", "IM_STB_COL_4" ]
                    }
                    APMParameterSection {
                        title:          qsTr("* Tail & Gyros *")
                        factController: controller
                        parameters:     [ "H_TAIL_TYPE", "H_TAIL_SPEED", "H_GYR_GAIN", "H_GYR_GAIN_ACRO", "H_COLYAW" ]
                    }
                    APMParameterSection {
                        factController: controller
                        parameters:     [ "H_SV_MAN" ]
                    }
                }
            }
        }
    }
}
