import QtQuick 2.15

import Vantora.FactSystem 1.0
import Vantora.Controls 1.0

// Gimbal in short: its type and the RC input of each axis.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    // ArduPilot 4.5 and later: MNT1_TYPE in place of MNT_TYPE. Their RC
    // inputs are RCn_OPTION functions, not mount parameters.
    function _text(name) {
        if (!controller.parameterExists(-1, name)) {
            var newName = "MNT1_" + name.substring(4)
            if (name.indexOf("MNT_") !== 0 || !controller.parameterExists(-1, newName)) {
                return qsTr("Unknown")
            }
            name = newName
        }
        return controller.getParameterFact(-1, name, false).enumOrValueString
    }

    Column {
        anchors.fill: parent

        VehicleSummaryRow { objectName: "gimbalType"; labelText: qsTr("Gimbal type");        valueText: _text("MNT_TYPE") }
        VehicleSummaryRow { objectName: "tiltInput";  labelText: qsTr("Tilt input channel"); valueText: _text("MNT_RC_IN_TILT") }
        VehicleSummaryRow { objectName: "panInput";   labelText: qsTr("Pan input channel");  valueText: _text("MNT_RC_IN_PAN") }
        VehicleSummaryRow { objectName: "rollInput";  labelText: qsTr("Roll input channel"); valueText: _text("MNT_RC_IN_ROLL") }
    }
}
