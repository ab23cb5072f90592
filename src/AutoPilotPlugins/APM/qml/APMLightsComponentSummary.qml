import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Lights in short: the output of each light channel.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    readonly property var _lightFunctions: [ 181, 182 ]

    function _output(light) {
        for (var n = 5; n <= 14; n++) {
            var name = "SERVO" + n + "_FUNCTION"
            if (controller.parameterExists(-1, name) && controller.getParameterFact(-1, name, false).rawValue == _lightFunctions[light]) {
                return qsTr("Channel %1").arg(n)
            }
        }
        return qsTr("Disabled")
    }

    Column {
        anchors.fill: parent

        VehicleSummaryRow { objectName: "lightsOutput1"; labelText: qsTr("Lights Output 1"); valueText: _output(0) }
        VehicleSummaryRow { objectName: "lightsOutput2"; labelText: qsTr("Lights Output 2"); valueText: _output(1) }
    }
}
