import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Submarine safety in short: the arming checks and each failsafe's action.
// Firmware before 3.5 has other failsafe parameters: it is reported as not supported.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    readonly property var  _vehicle:   controller.vehicle
    readonly property bool _supported: !_vehicle || _vehicle.firmwareMajorVersion < 0 || _vehicle.versionCompare(3, 5, 0) >= 0

    function _exists(name) { return controller.parameterExists(-1, name) }
    function _text(name)   { return _exists(name) ? controller.getParameterFact(-1, name, false).enumOrValueString : "" }

    Column {
        anchors.fill: parent

        VntLabel {
            objectName: "notSupported"
            visible:    !_supported
            text:       qsTr("Firmware not supported")
        }
        VehicleSummaryRow {
            objectName: "armingChecks"
            visible:    _supported
            labelText:  qsTr("Arming Checks:")
            valueText:  _exists("ARMING_CHECK") && controller.getParameterFact(-1, "ARMING_CHECK", false).rawValue == 1 ? qsTr("Enabled") : qsTr("Some disabled")
        }
        VehicleSummaryRow { objectName: "gcsFailsafe";      visible: _supported && _exists("FS_GCS_ENABLE");   labelText: qsTr("GCS failsafe:");                 valueText: _text("FS_GCS_ENABLE") }
        VehicleSummaryRow { objectName: "leakFailsafe";     visible: _supported && _exists("FS_LEAK_ENABLE");  labelText: qsTr("Leak failsafe:");                valueText: _text("FS_LEAK_ENABLE") }
        VehicleSummaryRow { objectName: "batteryFailsafe";  visible: _supported && _exists("r.BATT_FS_LOW_ACT"); labelText: qsTr("Battery failsafe:");          valueText: _text("r.BATT_FS_LOW_ACT") }
        VehicleSummaryRow { objectName: "ekfFailsafe";      visible: _supported && _exists("FS_EKF_ACTION");   labelText: qsTr("EKF failsafe:");                 valueText: _text("FS_EKF_ACTION") }
        VehicleSummaryRow { objectName: "pilotFailsafe";    visible: _supported && _exists("FS_PILOT_INPUT");  labelText: qsTr("Pilot input failsafe:");         valueText: _text("FS_PILOT_INPUT") }
        VehicleSummaryRow { objectName: "tempFailsafe";     visible: _supported && _exists("FS_TEMP_ENABLE");  labelText: qsTr("Internal temperature failsafe:"); valueText: _text("FS_TEMP_ENABLE") }
        VehicleSummaryRow { objectName: "pressureFailsafe"; visible: _supported && _exists("FS_PRESS_ENABLE"); labelText: qsTr("Internal pressure failsafe:");   valueText: _text("FS_PRESS_ENABLE") }
    }
}
