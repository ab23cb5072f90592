import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.ScreenTools 1.0

// Multirotor tuning: the attitude controller's input time constant, rate and
// angle gains, the vertical acceleration gains, the motor spin levels,
// the axes that autotune works on, in-flight tuning from a transmitter knob
// and the functions of the auxiliary channels 7 to 12.
SetupPage {
    id:             tuningPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Flow {
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelWidth * 2

            FactPanelController { id: controller }

            APMParameterSection {
                objectName:     "basicTuning"
                title:          qsTr("Basic Tuning")
                factController: controller
                parameters: [
                    { name: "ATC_INPUT_TC", label: qsTr("Roll/Pitch sensitivity (input time constant):") },
                    "ATC_RAT_RLL_P", "ATC_RAT_RLL_I", "ATC_RAT_RLL_D",
                    "ATC_RAT_PIT_P", "ATC_RAT_PIT_I", "ATC_RAT_PIT_D",
                    "ATC_RAT_YAW_P", "ATC_RAT_YAW_I", "ATC_RAT_YAW_D",
                    "ATC_ANG_RLL_P", "ATC_ANG_PIT_P", "ATC_ANG_YAW_P",
                    { name: "r.PSC_ACCZ_P", label: qsTr("Climb sensitivity (P):") },
                    { name: "r.PSC_ACCZ_I", label: qsTr("Climb sensitivity (I):") },
                    { name: "MOT_SPIN_ARM", label: qsTr("Spin when armed:") },
                    { name: "MOT_SPIN_MIN", label: qsTr("Minimum thrust:") }
                ]
            }
            APMParameterSection {
                objectName:     "autoTune"
                title:          qsTr("AutoTune")
                factController: controller
                parameters:     [ { name: "AUTOTUNE_AXES", label: qsTr("Axes to tune:") } ]
                labelWidth:     ScreenTools.defaultFontPixelWidth * 16
            }
            APMParameterSection {
                objectName:     "inFlightTuning"
                title:          qsTr("In Flight Tuning")
                factController: controller
                parameters: [
                    { name: "TUNE",       label: qsTr("RC6 option (tuning):") },
                    { name: "r.TUNE_MIN", label: qsTr("Min:") },
                    { name: "r.TUNE_MAX", label: qsTr("Max:") }
                ]
            }
            APMParameterSection {
                objectName:     "channelOptions"
                title:          qsTr("Channel Options")
                factController: controller
                parameters: [
                    { name: "r.RC7_OPTION",  label: qsTr("Channel option 7:") },
                    { name: "r.RC8_OPTION",  label: qsTr("Channel option 8:") },
                    { name: "r.RC9_OPTION",  label: qsTr("Channel option 9:") },
                    { name: "r.RC10_OPTION", label: qsTr("Channel option 10:") },
                    { name: "r.RC11_OPTION", label: qsTr("Channel option 11:") },
                    { name: "r.RC12_OPTION", label: qsTr("Channel option 12:") }
                ]
            }
        }
    }
}
