import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.ScreenTools 1.0

// Submarine tuning: attitude and position controller gains and limits,
// waypoint navigation speeds and the loiter controller.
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
                objectName:     "attitudeController"
                title:          qsTr("Attitude Controller")
                factController: controller
                parameters: [ "ATC_ANG_RLL_P", "ATC_ANG_PIT_P", "ATC_ANG_YAW_P",
                              "ATC_RAT_RLL_P", "ATC_RAT_RLL_I", "ATC_RAT_RLL_D",
                              "ATC_RAT_PIT_P", "ATC_RAT_PIT_I", "ATC_RAT_PIT_D",
                              "ATC_RAT_YAW_P", "ATC_RAT_YAW_I", "ATC_RAT_YAW_D",
                              "ATC_ACCEL_R_MAX", "ATC_ACCEL_P_MAX", "ATC_ACCEL_Y_MAX", "ATC_INPUT_TC" ]
            }
            APMParameterSection {
                objectName:     "positionController"
                title:          qsTr("Position Controller")
                factController: controller
                parameters: [ "PSC_POSXY_P", "PSC_VELXY_P", "PSC_VELXY_I", "PSC_VELXY_D",
                              "PSC_POSZ_P", "PSC_VELZ_P", "PSC_ACCZ_P", "PSC_ACCZ_I", "PSC_ACCZ_D" ]
            }
            APMParameterSection {
                objectName:     "waypointNavigation"
                title:          qsTr("Waypoint Navigation")
                factController: controller
                parameters: [ "WPNAV_SPEED", "WPNAV_SPEED_UP", "WPNAV_SPEED_DN", "WPNAV_ACCEL", "WPNAV_ACCEL_Z", "WPNAV_RADIUS" ]
            }
            APMParameterSection {
                objectName:     "loiter"
                title:          qsTr("Loiter")
                factController: controller
                parameters: [ "LOIT_SPEED", "LOIT_ACC_MAX", "LOIT_BRK_ACCEL", "LOIT_BRK_DELAY", "LOIT_BRK_JERK", "LOIT_ANG_MAX" ]
            }
        }
    }
}
