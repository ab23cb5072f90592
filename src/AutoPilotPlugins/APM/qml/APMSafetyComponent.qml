import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.ScreenTools 1.0

// Safety of copters, helicopters, planes and rovers: what each battery's low
// and critical levels trigger, the radio-loss and ground-station-loss
// failsafes, the geofence, return to launch and the pre-arm checks. Every
// vehicle kind carries only some of these parameters; the others are left out.
SetupPage {
    id:             safetyPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Flow {
            id:         innerFlow
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelWidth * 2

            FactPanelController { id: controller }

            APMParameterSection {
                objectName:     "battery1Failsafe"
                title:          qsTr("Battery1 Failsafe Triggers")
                factController: controller
                parameters: [
                    { name: "r.BATT_FS_LOW_ACT", label: qsTr("Low action:") },
                    { name: "BATT_FS_CRT_ACT",   label: qsTr("Critical action:") },
                    { name: "r.BATT_LOW_VOLT",   label: qsTr("Low voltage threshold:") },
                    { name: "BATT_CRT_VOLT",     label: qsTr("Critical voltage threshold:") },
                    { name: "r.BATT_LOW_MAH",    label: qsTr("Low mAh threshold:") },
                    { name: "BATT_CRT_MAH",      label: qsTr("Critical mAh threshold:") }
                ]
            }
            APMParameterSection {
                objectName:     "battery2Failsafe"
                title:          qsTr("Battery2 Failsafe Triggers")
                factController: controller
                visible:        controller.parameterExists(-1, "BATT2_MONITOR") && controller.getParameterFact(-1, "BATT2_MONITOR", false).rawValue != 0
                parameters: [
                    { name: "BATT2_FS_LOW_ACT", label: qsTr("Low action:") },
                    { name: "BATT2_FS_CRT_ACT", label: qsTr("Critical action:") },
                    { name: "BATT2_LOW_VOLT",   label: qsTr("Low voltage threshold:") },
                    { name: "BATT2_CRT_VOLT",   label: qsTr("Critical voltage threshold:") },
                    { name: "BATT2_LOW_MAH",    label: qsTr("Low mAh threshold:") },
                    { name: "BATT2_CRT_MAH",    label: qsTr("Critical mAh threshold:") }
                ]
            }
            APMParameterSection {
                objectName:     "failsafeTriggers"
                title:          qsTr("General Failsafe Triggers")
                factController: controller
                parameters: [
                    { name: "FS_THR_ENABLE",  label: qsTr("Throttle failsafe:") },
                    { name: "FS_THR_VALUE",   label: qsTr("PWM threshold:") },
                    { name: "THR_FAILSAFE",   label: qsTr("Throttle failsafe:") },
                    { name: "THR_FS_VALUE",   label: qsTr("PWM threshold:") },
                    { name: "FS_GCS_ENABLE",  label: qsTr("Ground Station failsafe:") },
                    { name: "FS_ACTION",      label: qsTr("Failsafe action:") },
                    { name: "FS_CRASH_CHECK", label: qsTr("Crash check:") }
                ]
            }
            APMParameterSection {
                objectName:     "geofence"
                title:          qsTr("Geofence")
                factController: controller
                parameters: [
                    { name: "FENCE_ENABLE",  label: qsTr("Enabled:") },
                    { name: "FENCE_TYPE",    label: qsTr("Type:") },
                    { name: "FENCE_ACTION",  label: qsTr("Breach action:") },
                    { name: "FENCE_ALT_MAX", label: qsTr("Max altitude:") },
                    { name: "FENCE_RADIUS",  label: qsTr("Max radius:") },
                    { name: "FENCE_MARGIN",  label: qsTr("Margin:") }
                ]
            }
            APMParameterSection {
                objectName:     "returnToLaunch"
                title:          qsTr("Return to Launch")
                factController: controller
                parameters: [
                    { name: "RTL_ALT",       label: qsTr("Return at altitude:") },
                    { name: "ALT_HOLD_RTL",  label: qsTr("Return at altitude:") },
                    { name: "RTL_LOIT_TIME", label: qsTr("Loiter above home for:") },
                    { name: "RTL_ALT_FINAL", label: qsTr("Final altitude:") },
                    { name: "LAND_SPEED",    label: qsTr("Landing speed:") }
                ]
            }
            APMParameterSection {
                objectName:     "armingChecks"
                title:          qsTr("Arming Checks")
                factController: controller
                parameters:     [ { name: "ARMING_CHECK", label: qsTr("Checks to perform:") } ]
                labelWidth:     ScreenTools.defaultFontPixelWidth * 18
            }
        }
    }
}
