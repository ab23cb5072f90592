import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controllers 1.0
import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.FactSystem 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Gimbal settings of an ArduPilot vehicle: the gimbal type and default mode,
// and for each of tilt, roll and pan its RC input, stabilisation, angle
// limits and the servo output that drives it (the SERVOn_FUNCTION of one of
// the outputs 5 to 14 that the board has), with that servo's PWM limits and
// direction; then the retract and neutral angles.
SetupPage {
    id:             cameraPage
    pageComponent:  pageComponent

    // The submarine variant also sets the joystick's gimbal speed.
    property bool showJoystickSpeed: false

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight * 0.5

            FactPanelController { id: controller }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            readonly property var  _mountType:  _fact("MNT_TYPE")
            readonly property bool _gimbalOn:   _mountType ? _mountType.rawValue != 0 : false
            // Servo outputs that may carry a gimbal axis: 5 up to the board's PWM outputs (at most 14).
            readonly property int  _lastOutput: {
                var count = controller.parameterExists(-1, "BRD_PWM_COUNT") ? controller.getParameterFact(-1, "BRD_PWM_COUNT", false).rawValue : 14
                return Math.min(14, count)
            }

            // ArduPilot 4.5 and later name the first mount's parameters
            // MNT1_* (its angle limits by axis); the older MNT_* names are
            // used where the vehicle has them.
            readonly property var _mount1Names: ({
                "MNT_ANGMIN_TIL": "MNT1_PITCH_MIN", "MNT_ANGMAX_TIL": "MNT1_PITCH_MAX",
                "MNT_ANGMIN_ROL": "MNT1_ROLL_MIN",  "MNT_ANGMAX_ROL": "MNT1_ROLL_MAX",
                "MNT_ANGMIN_PAN": "MNT1_YAW_MIN",   "MNT_ANGMAX_PAN": "MNT1_YAW_MAX",
                "MNT_JSTICK_SPD": "MNT1_RC_RATE"
            })

            function _name(name) {
                if (controller.parameterExists(-1, name) || name.indexOf("MNT_") !== 0) {
                    return name
                }
                var newName = _mount1Names[name] !== undefined ? _mount1Names[name] : "MNT1_" + name.substring(4)
                return controller.parameterExists(-1, newName) ? newName : name
            }

            function _fact(name) {
                var found = _name(name)
                return controller.parameterExists(-1, found) ? controller.getParameterFact(-1, found, false) : null
            }

            VntLabel {
                text:           qsTr("Gimbal Settings")
                font.bold:      true
            }

            GridLayout {
                columns:        2
                columnSpacing:  ScreenTools.defaultFontPixelWidth
                rowSpacing:     ScreenTools.defaultFontPixelHeight * 0.25

                VntLabel { text: qsTr("Type:"); visible: innerColumn._mountType !== null }
                VntComboBox {
                    objectName:             "mountType"
                    visible:                innerColumn._mountType !== null && innerColumn._mountType.enumStrings.length > 0
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
                    model:                  innerColumn._mountType ? innerColumn._mountType.enumStrings : []
                    currentIndex:           innerColumn._mountType ? innerColumn._mountType.enumIndex : -1
                    onActivated:            innerColumn._mountType.enumIndex = index
                }
                // A firmware newer than the station's parameter descriptions:
                // the type as its number.
                FactTextField {
                    objectName:             "mountTypeValue"
                    visible:                innerColumn._mountType !== null && innerColumn._mountType.enumStrings.length === 0
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
                    fact:                   innerColumn._mountType
                }
                Item { width: 1; height: 1; visible: innerColumn._mountType !== null }
                VntLabel {
                    visible:    innerColumn._mountType !== null
                    text:       qsTr("Gimbal Type changes takes affect next reboot of autopilot")
                    color:      vntPal.warningText
                }
            }

            APMParameterRow { factController: controller; parameter: innerColumn._name("MNT_DEFLT_MODE"); label: qsTr("Default Mode:") }
            APMParameterRow {
                factController: controller; parameter: innerColumn._name("MNT_JSTICK_SPD")
                visible: cameraPage.showJoystickSpeed && fact !== null
            }

            Repeater {
                model: [
                    { title: qsTr("Tilt"), input: "MNT_RC_IN_TILT", stab: "MNT_STAB_TILT", min: "MNT_ANGMIN_TIL", max: "MNT_ANGMAX_TIL", servoFunction: 7 },
                    { title: qsTr("Roll"), input: "MNT_RC_IN_ROLL", stab: "MNT_STAB_ROLL", min: "MNT_ANGMIN_ROL", max: "MNT_ANGMAX_ROL", servoFunction: 8 },
                    { title: qsTr("Pan"),  input: "MNT_RC_IN_PAN",  stab: "MNT_STAB_PAN",  min: "MNT_ANGMIN_PAN", max: "MNT_ANGMAX_PAN", servoFunction: 6 }
                ]

                Rectangle {
                    id:         axisBox
                    objectName: "axis" + modelData.title
                    width:      axisColumn.width + ScreenTools.defaultFontPixelWidth * 2
                    height:     axisColumn.height + ScreenTools.defaultFontPixelHeight
                    color:      vntPal.windowShade
                    visible:    innerColumn._gimbalOn

                    readonly property var _input:   innerColumn._fact(modelData.input)
                    readonly property var _stab:    innerColumn._fact(modelData.stab)
                    readonly property var _min:     innerColumn._fact(modelData.min)
                    readonly property var _max:     innerColumn._fact(modelData.max)
                    // The output whose SERVOn_FUNCTION carries this axis, 0 for none.
                    readonly property int _output: {
                        for (var n = 5; n <= innerColumn._lastOutput; n++) {
                            var f = innerColumn._fact("SERVO" + n + "_FUNCTION")
                            if (f && f.rawValue == modelData.servoFunction) {
                                return n
                            }
                        }
                        return 0
                    }
                    readonly property var _servoMin:      _output ? innerColumn._fact("SERVO" + _output + "_MIN") : null
                    readonly property var _servoMax:      _output ? innerColumn._fact("SERVO" + _output + "_MAX") : null
                    readonly property var _servoReversed: _output ? innerColumn._fact("SERVO" + _output + "_REVERSED") : null

                    function _outputModel() {
                        var names = [ qsTr("Disabled") ]
                        for (var n = 5; n <= innerColumn._lastOutput; n++) {
                            names.push(qsTr("Channel %1").arg(n))
                        }
                        return names
                    }

                    // Moves the axis to output (0: none), freeing the output it had.
                    function _setOutput(output) {
                        if (_output !== 0) {
                            innerColumn._fact("SERVO" + _output + "_FUNCTION").rawValue = 0
                        }
                        if (output !== 0) {
                            var f = innerColumn._fact("SERVO" + output + "_FUNCTION")
                            if (f) {
                                f.rawValue = modelData.servoFunction
                            }
                        }
                    }

                    Column {
                        id:         axisColumn
                        x:          ScreenTools.defaultFontPixelWidth
                        y:          ScreenTools.defaultFontPixelHeight * 0.5
                        spacing:    ScreenTools.defaultFontPixelHeight * 0.25

                        readonly property real _labelWidth: ScreenTools.defaultFontPixelWidth * 18
                        readonly property real _fieldWidth: ScreenTools.defaultFontPixelWidth * 12

                        Row {
                            spacing: ScreenTools.defaultFontPixelWidth * 2
                            VntLabel { text: modelData.title; font.bold: true; width: axisColumn._labelWidth; anchors.verticalCenter: parent.verticalCenter }
                            VntCheckBox {
                                text:       qsTr("Stabilize")
                                visible:    axisBox._stab !== null
                                checked:    axisBox._stab ? axisBox._stab.rawValue != 0 : false
                                onClicked:  axisBox._stab.rawValue = checked ? 1 : 0
                            }
                        }
                        Row {
                            spacing: ScreenTools.defaultFontPixelWidth
                            visible: axisBox._input !== null
                            VntLabel { text: qsTr("Input channel:"); width: axisColumn._labelWidth; anchors.verticalCenter: parent.verticalCenter }
                            VntComboBox {
                                width:          axisColumn._fieldWidth * 2
                                model:          axisBox._input ? axisBox._input.enumStrings : []
                                currentIndex:   axisBox._input ? axisBox._input.enumIndex : -1
                                onActivated:    axisBox._input.enumIndex = index
                            }
                        }
                        Row {
                            spacing: ScreenTools.defaultFontPixelWidth
                            visible: axisBox._min !== null && axisBox._max !== null
                            VntLabel { text: qsTr("Gimbal angle limits:"); width: axisColumn._labelWidth; anchors.verticalCenter: parent.verticalCenter }
                            FactTextField { fact: axisBox._min; showUnits: true; width: axisColumn._fieldWidth }
                            FactTextField { fact: axisBox._max; showUnits: true; width: axisColumn._fieldWidth }
                        }
                        Row {
                            spacing: ScreenTools.defaultFontPixelWidth
                            VntLabel { text: qsTr("Output channel:"); width: axisColumn._labelWidth; anchors.verticalCenter: parent.verticalCenter }
                            VntComboBox {
                                objectName:     "output" + modelData.title
                                width:          axisColumn._fieldWidth * 2
                                model:          axisBox._outputModel()
                                currentIndex:   axisBox._output === 0 ? 0 : axisBox._output - 4
                                onActivated:    axisBox._setOutput(index === 0 ? 0 : index + 4)
                            }
                        }
                        Row {
                            spacing: ScreenTools.defaultFontPixelWidth
                            visible: axisBox._servoMin !== null && axisBox._servoMax !== null
                            VntLabel { text: qsTr("Servo PWM limits:"); width: axisColumn._labelWidth; anchors.verticalCenter: parent.verticalCenter }
                            FactTextField { fact: axisBox._servoMin; width: axisColumn._fieldWidth }
                            FactTextField { fact: axisBox._servoMax; width: axisColumn._fieldWidth }
                        }
                        VntCheckBox {
                            text:       qsTr("Servo reverse")
                            visible:    axisBox._servoReversed !== null
                            checked:    axisBox._servoReversed ? axisBox._servoReversed.rawValue != 0 : false
                            onClicked:  axisBox._servoReversed.rawValue = checked ? 1 : 0
                        }
                    }
                }
            }

            // Where the gimbal points when retracted and in its neutral position.
            GridLayout {
                visible:        innerColumn._gimbalOn && innerColumn._fact("MNT_NEUTRAL_X") !== null
                columns:        4
                columnSpacing:  ScreenTools.defaultFontPixelWidth
                rowSpacing:     ScreenTools.defaultFontPixelHeight * 0.25

                VntLabel { text: "" }
                VntLabel { text: qsTr("Roll") }
                VntLabel { text: qsTr("Tilt") }
                VntLabel { text: qsTr("Pan") }

                VntLabel { text: qsTr("Retract angles:") }
                Repeater {
                    model: [ "MNT_RETRACT_X", "MNT_RETRACT_Y", "MNT_RETRACT_Z" ]
                    FactTextField { fact: innerColumn._fact(modelData); enabled: fact !== null; showUnits: true; Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 10 }
                }
                VntLabel { text: qsTr("Neutral angles:") }
                Repeater {
                    model: [ "MNT_NEUTRAL_X", "MNT_NEUTRAL_Y", "MNT_NEUTRAL_Z" ]
                    FactTextField { fact: innerColumn._fact(modelData); enabled: fact !== null; showUnits: true; Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 10 }
                }
            }
        }
    }
}
