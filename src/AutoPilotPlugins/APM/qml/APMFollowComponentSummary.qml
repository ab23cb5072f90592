import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Follow me in short: the battery monitors that limit how far the vehicle may follow.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    function _value(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name).enumOrValueString : ""
    }

    Column {
        anchors.fill: parent
        VehicleSummaryRow { labelText: qsTr("Batt1 monitor");  valueText: _value("BATT_MONITOR") }
        VehicleSummaryRow { labelText: qsTr("Batt1 capacity"); valueText: _value("BATT_CAPACITY") }
        VehicleSummaryRow { labelText: qsTr("Batt2 monitor");  valueText: _value("BATT2_MONITOR") }
        VehicleSummaryRow { labelText: qsTr("Batt2 capacity"); valueText: _value("BATT2_CAPACITY") }
    }
}
