import QtQuick 2.15

import Vantora.ArduPilot 1.0
import Vantora.Controllers 1.0
import Vantora.Controls 1.0

// Sensors in short: each compass's state and whether the accelerometers need
// a calibration.
Item {
    anchors.fill: parent

    APMSensorsComponentController { id: controller }
    APMSensorParams { id: sensorParams; factPanelController: controller }

    function _compassState(index) {
        if (!sensorParams.rgCompassAvailable[index]) {
            return qsTr("Not installed")
        }
        if (!sensorParams.rgCompassCalibrated[index]) {
            return qsTr("Setup required")
        }
        var text = sensorParams.rgCompassPrimary[index] ? "Primary" : "Secondary"
        if (sensorParams.rgCompassExternalParamAvailable[index]) {
            text += sensorParams.rgCompassExternal[index] ? ", External" : ", Internal"
        }
        return text
    }

    Column {
        anchors.fill: parent
        Repeater {
            model: 3
            VehicleSummaryRow {
                objectName: "compassRow" + (index + 1)
                labelText:  qsTr("Compass ") + (index + 1)
                valueText:  _compassState(index)
            }
        }
        VehicleSummaryRow {
            objectName: "accelRow"
            labelText:  qsTr("Accelerometer(s)")
            valueText:  controller.accelSetupNeeded ? qsTr("Setup required") : qsTr("Ready")
        }
    }
}
