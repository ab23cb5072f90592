import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.ScreenTools 1.0

// Safety of a submarine: the failsafe actions (EKF, ground station, pilot
// input, internal pressure and temperature), leak detection, the battery
// failsafe and the pre-arm checks.
SetupPage {
    id:             safetyPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Flow {
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelWidth * 2

            FactPanelController { id: controller }

            APMParameterSection {
                objectName:     "failsafeActions"
                title:          qsTr("Failsafe Actions")
                factController: controller
                parameters: [
                    { name: "FS_EKF_ACTION",    label: qsTr("EKF:") },
                    { name: "FS_EKF_THRESH",    label: qsTr("EKF threshold:") },
                    { name: "FS_GCS_ENABLE",    label: qsTr("Heartbeat:") },
                    { name: "FS_PILOT_INPUT",   label: qsTr("Pilot input:") },
                    { name: "FS_PILOT_TIMEOUT", label: qsTr("Pilot input timeout:") },
                    { name: "FS_PRESS_ENABLE",  label: qsTr("Internal pressure:") },
                    { name: "FS_PRESS_MAX",     label: qsTr("Pressure threshold:") },
                    { name: "FS_TEMP_ENABLE",   label: qsTr("Internal temperature:") },
                    { name: "FS_TEMP_MAX",      label: qsTr("Temperature threshold:") }
                ]
            }
            APMParameterSection {
                objectName:     "leakDetector"
                title:          qsTr("Leak Detector")
                factController: controller
                parameters: [
                    { name: "FS_LEAK_ENABLE", label: qsTr("Leak:") },
                    { name: "LEAK1_PIN",      label: qsTr("Detector pin:") },
                    { name: "LEAK1_LOGIC",    label: qsTr("Signal when dry:") }
                ]
            }
            APMParameterSection {
                objectName:     "batteryFailsafe"
                title:          qsTr("Battery Failsafe")
                factController: controller
                parameters: [
                    { name: "r.BATT_FS_LOW_ACT", label: qsTr("Low action:") },
                    { name: "r.BATT_LOW_VOLT",   label: qsTr("Voltage threshold:") },
                    { name: "r.BATT_LOW_MAH",    label: qsTr("mAh threshold:") }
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
