import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.PX4 1.0
import Vantora.ScreenTools 1.0

// Multirotor rate tuning: the rate controller gains of each axis.
SetupPage {
    id:             tuningPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight

            FactPanelController { id: controller }

            readonly property var _axes: [
                { name: qsTr("Roll"),  params: [ "MC_ROLLRATE_K", "MC_ROLLRATE_D", "MC_ROLLRATE_I" ] },
                { name: qsTr("Pitch"), params: [ "MC_PITCHRATE_K", "MC_PITCHRATE_D", "MC_PITCHRATE_I" ] },
                { name: qsTr("Yaw"),   params: [ "MC_YAWRATE_K", "MC_YAWRATE_I" ] },
            ]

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
