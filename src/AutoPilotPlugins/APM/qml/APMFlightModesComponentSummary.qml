import QtQuick 2.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// The flight mode of each mode switch position.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    readonly property string _prefix: controller.parameterExists(-1, "MODE1") ? "MODE" : "FLTMODE"

    Column {
        anchors.fill: parent
        Repeater {
            model: 6
            VehicleSummaryRow {
                objectName: "flightModeRow" + (index + 1)
                labelText:  qsTr("Flight Mode %1").arg(index + 1)
                valueText:  controller.parameterExists(-1, _prefix + (index + 1))
                            ? controller.getParameterFact(-1, _prefix + (index + 1)).enumStringValue : ""
            }
        }
    }
}
