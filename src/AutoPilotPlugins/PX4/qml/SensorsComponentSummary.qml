import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Calibration state of the compasses, gyroscope and accelerometer in short: a
// sensor is ready once the vehicle holds a calibration id for it.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    function _state(name) {
        return controller.parameterExists(-1, name) && controller.getParameterFact(-1, name).value !== 0
                ? qsTr("Ready") : qsTr("Setup required")
    }

    Column {
        anchors.fill: parent
        VehicleSummaryRow { labelText: qsTr("Compass 0");     valueText: _state("CAL_MAG0_ID") }
        VehicleSummaryRow { labelText: qsTr("Compass 1");     valueText: _state("CAL_MAG1_ID") }
        VehicleSummaryRow { labelText: qsTr("Compass 2");     valueText: _state("CAL_MAG2_ID") }
        VehicleSummaryRow { labelText: qsTr("Gyro");          valueText: _state("CAL_GYRO0_ID") }
        VehicleSummaryRow { labelText: qsTr("Accelerometer"); valueText: _state("CAL_ACC0_ID") }
    }
}
