import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Calibration state of a fixed wing's sensors in short, the airspeed sensor
// included unless the vehicle does without it.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    function _value(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name).value : 0
    }
    function _state(ready) {
        return ready ? qsTr("Ready") : qsTr("Setup required")
    }

    // The airspeed check is off (circuit breaker) or the vehicle flies without the sensor.
    readonly property bool _airspeedNotUsed: _value("CBRK_AIRSPD_CHK") === 162128 || _value("FW_ARSP_MODE") === 1

    Column {
        anchors.fill: parent
        VehicleSummaryRow { labelText: qsTr("Compass:");       valueText: _state(_value("CAL_MAG0_ID") !== 0) }
        VehicleSummaryRow { labelText: qsTr("Gyro:");          valueText: _state(_value("CAL_GYRO0_ID") !== 0) }
        VehicleSummaryRow { labelText: qsTr("Accelerometer:"); valueText: _state(_value("CAL_ACC0_ID") !== 0) }
        VehicleSummaryRow {
            labelText:  qsTr("Airspeed:")
            valueText:  _state(_value("SENS_DPRES_OFF") !== 0)
            visible:    !_airspeedNotUsed
        }
    }
}
