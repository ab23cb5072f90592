import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Camera trigger settings in short.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    function _text(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name).enumOrValueString : ""
    }

    Column {
        anchors.fill: parent
        VehicleSummaryRow { labelText: qsTr("Trigger interface"); valueText: _text("TRIG_INTERFACE") }
        VehicleSummaryRow { labelText: qsTr("Trigger mode");      valueText: _text("TRIG_MODE") }
        VehicleSummaryRow { labelText: qsTr("Time interval");     valueText: _text("TRIG_INTERVAL") }
        VehicleSummaryRow { labelText: qsTr("Distance interval"); valueText: _text("TRIG_DISTANCE") }
        VehicleSummaryRow { labelText: qsTr("AUX pins");          valueText: _text("TRIG_PINS") }
        VehicleSummaryRow { labelText: qsTr("AUX pin polarity");  valueText: _text("TRIG_POLARITY") }
    }
}
