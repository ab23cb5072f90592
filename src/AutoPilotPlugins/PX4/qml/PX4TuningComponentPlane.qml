import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.PX4 1.0
import Vantora.ScreenTools 1.0

// Fixed-wing tuning: cruise throttle, and the attitude and rate controller
// gains of each axis under Advanced.
SetupPage {
    id:             tuningPage
    pageComponent:  pageComponent
    showAdvanced:   true

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight

            FactPanelController { id: controller }

            readonly property var _axes: [
                { name: qsTr("Roll"),  params: [ "FW_RR_P", "FW_RR_I", "FW_RR_FF", "FW_R_TC" ] },
                { name: qsTr("Pitch"), params: [ "FW_PR_P", "FW_PR_I", "FW_PR_FF", "FW_P_TC" ] },
                { name: qsTr("Yaw"),   params: [ "FW_YR_P", "FW_YR_I", "FW_YR_FF" ] },
            ]

            ParameterSlider { factController: controller; parameter: "FW_THR_CRUISE"; title: qsTr("Cruise throttle") }

            Column {
                visible: tuningPage.advanced
                spacing: ScreenTools.defaultFontPixelHeight * 0.5

                VntTabBar {
                    id: axisBar
                    Repeater {
                        model: innerColumn._axes
                        VntTabButton { text: modelData.name }
                    }
                }
                Repeater {
                    model: innerColumn._axes[Math.max(axisBar.currentIndex, 0)].params
                    ParameterRow { factController: controller; parameter: modelData }
                }
            }
        }
    }
}
