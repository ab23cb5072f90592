import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.PX4 1.0
import Vantora.ScreenTools 1.0

// VTOL tuning: plane sensitivities and cruise throttle, hover throttles.
SetupPage {
    id:             tuningPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight

            FactPanelController { id: controller }

            ParameterSlider { factController: controller; parameter: "FW_R_TC";        title: qsTr("Plane Roll sensitivity") }
            ParameterSlider { factController: controller; parameter: "FW_P_TC";        title: qsTr("Plane Pitch sensitivity") }
            ParameterSlider { factController: controller; parameter: "FW_THR_CRUISE";  title: qsTr("Plane Cruise throttle") }
            ParameterSlider { factController: controller; parameter: "MPC_THR_HOVER";  title: qsTr("Hover Throttle") }
            ParameterSlider { factController: controller; parameter: "MPC_MANTHR_MIN"; title: qsTr("Hover manual minimum throttle") }
            ParameterSlider { factController: controller; parameter: "FW_L1_PERIOD";   title: qsTr("Plane Mission mode sensitivity") }
        }
    }
}
