import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Batteries in short: each monitor's type and the battery's capacity.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    function _text(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name, false).enumOrValueString : ""
    }
    function _capacity(name) {
        if (!controller.parameterExists(-1, name)) {
            return ""
        }
        var fact = controller.getParameterFact(-1, name, false)
        return fact.valueString + (fact.units ? " " + fact.units : "")
    }

    Column {
        anchors.fill: parent

        VehicleSummaryRow { objectName: "batt1Monitor";  labelText: qsTr("Batt1 monitor");  valueText: _text("BATT_MONITOR") }
        VehicleSummaryRow { objectName: "batt1Capacity"; labelText: qsTr("Batt1 capacity"); valueText: _capacity("BATT_CAPACITY") }
        VehicleSummaryRow { objectName: "batt2Monitor";  labelText: qsTr("Batt2 monitor");  valueText: _text("BATT2_MONITOR") }
        VehicleSummaryRow { objectName: "batt2Capacity"; labelText: qsTr("Batt2 capacity"); valueText: _capacity("BATT2_CAPACITY") }
    }
}
