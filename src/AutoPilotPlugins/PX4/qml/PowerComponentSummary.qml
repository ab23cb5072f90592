import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Battery summary of the power page.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    function _text(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name).valueString : ""
    }

    Column {
        anchors.fill: parent
        VehicleSummaryRow { labelText: qsTr("Battery Full");    valueText: _text("BAT_V_CHARGED") }
        VehicleSummaryRow { labelText: qsTr("Battery Empty");   valueText: _text("BAT_V_EMPTY") }
        VehicleSummaryRow { labelText: qsTr("Number of Cells"); valueText: _text("BAT_N_CELLS") }
    }
}
