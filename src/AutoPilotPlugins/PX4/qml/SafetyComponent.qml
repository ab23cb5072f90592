import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.PX4 1.0
import Vantora.ScreenTools 1.0

// Safety: failsafe triggers, object detection, geofence, return-to-launch and
// land settings, telemetry logging and hardware-in-the-loop.
SetupPage {
    id:             safetyPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight

            FactPanelController { id: controller }

            readonly property var _landDelay: controller.parameterExists(-1, "RTL_LAND_DELAY") ? controller.getParameterFact(-1, "RTL_LAND_DELAY") : null

            VntGroupBox {
                width: innerColumn.width
                title: qsTr("Low Battery Failsafe Trigger")
                Column {
                    ParameterRow { factController: controller; parameter: "COM_LOW_BAT_ACT" }
                    ParameterRow { factController: controller; parameter: "BAT_LOW_THR" }
                    ParameterRow { factController: controller; parameter: "BAT_CRIT_THR" }
                    ParameterRow { factController: controller; parameter: "BAT_EMERGEN_THR" }
                }
            }
            VntGroupBox {
                width: innerColumn.width
                title: qsTr("Object Detection")
                Column {
                    ParameterRow { factController: controller; parameter: "CP_DIST" }
                    ParameterRow { factController: controller; parameter: "COM_OBS_AVOID" }
                }
            }
            VntGroupBox {
                width: innerColumn.width
                title: qsTr("RC Loss Failsafe Trigger")
                Column {
                    ParameterRow { factController: controller; parameter: "NAV_RCL_ACT" }
                    ParameterRow { factController: controller; parameter: "COM_RC_LOSS_T" }
                }
            }
            VntGroupBox {
                width: innerColumn.width
                title: qsTr("Data Link Loss Failsafe Trigger")
                Column {
                    ParameterRow { factController: controller; parameter: "NAV_DLL_ACT" }
                    ParameterRow { factController: controller; parameter: "COM_DL_LOSS_T" }
                }
            }
            VntGroupBox {
                width: innerColumn.width
                title: qsTr("Geofence Failsafe Trigger")
                Column {
                    ParameterRow { factController: controller; parameter: "GF_ACTION" }
                    ParameterRow { factController: controller; parameter: "GF_MAX_HOR_DIST" }
                    ParameterRow { factController: controller; parameter: "GF_MAX_VER_DIST" }
                }
            }
            VntGroupBox {
                width: innerColumn.width
                title: qsTr("Return To Launch Settings")
                Column {
                    ParameterRow { factController: controller; parameter: "RTL_RETURN_ALT" }
                    // RTL_LAND_DELAY: below 0 never lands, 0 lands at once, above 0 lands after that many seconds.
                    VntRadioButton {
                        text:       qsTr("Land immediately")
                        checked:    !!innerColumn._landDelay && innerColumn._landDelay.value === 0
                        onClicked:  if (innerColumn._landDelay) innerColumn._landDelay.value = 0
                    }
                    VntRadioButton {
                        text:       qsTr("Loiter and do not land")
                        checked:    !!innerColumn._landDelay && innerColumn._landDelay.value < 0
                        onClicked:  if (innerColumn._landDelay) innerColumn._landDelay.value = -1
                    }
                    VntRadioButton {
                        text:       qsTr("Loiter and land after specified time")
                        checked:    !!innerColumn._landDelay && innerColumn._landDelay.value > 0
                        onClicked:  if (innerColumn._landDelay && innerColumn._landDelay.value <= 0) innerColumn._landDelay.value = 60
                    }
                    ParameterRow { factController: controller; parameter: "RTL_LAND_DELAY" }
                    ParameterRow { factController: controller; parameter: "RTL_DESCEND_ALT" }
                }
            }
            VntGroupBox {
                width: innerColumn.width
                title: qsTr("Land Mode Settings")
                Column {
                    ParameterRow { factController: controller; parameter: "MPC_LAND_SPEED" }
                    ParameterRow { factController: controller; parameter: "COM_DISARM_LAND" }
                }
            }
            VntGroupBox {
                width: innerColumn.width
                title: qsTr("Vehicle Telemetry Logging")
                Column {
                    ParameterRow { factController: controller; parameter: "SDLOG_MODE" }
                }
            }
            VntGroupBox {
                width: innerColumn.width
                title: qsTr("Hardware in the Loop Simulation")
                Column {
                    ParameterRow { factController: controller; parameter: "SYS_HITL" }
                }
            }
        }
    }
}
