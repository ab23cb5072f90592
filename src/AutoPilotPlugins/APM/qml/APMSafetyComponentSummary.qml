import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Safety in short: whether every arming check runs, and the failsafes the
// vehicle carries.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    function _exists(name) { return controller.parameterExists(-1, name) }
    function _text(name)   { return _exists(name) ? controller.getParameterFact(-1, name, false).enumOrValueString : "" }
    function _value(name)  { return _exists(name) ? controller.getParameterFact(-1, name, false).valueString : "" }

    Column {
        anchors.fill: parent

        VehicleSummaryRow {
            objectName: "armingChecks"
            labelText:  qsTr("Arming Checks:")
            // 1 is ArduPilot's "all checks".
            valueText:  _exists("ARMING_CHECK") && controller.getParameterFact(-1, "ARMING_CHECK", false).rawValue == 1 ? qsTr("Enabled") : qsTr("Some disabled")
        }
        VehicleSummaryRow { objectName: "throttleFailsafe"; visible: _exists("FS_THR_ENABLE"); labelText: qsTr("Throttle failsafe:"); valueText: _text("FS_THR_ENABLE") }
        VehicleSummaryRow { objectName: "throttleFailsafePlane"; visible: _exists("THR_FAILSAFE"); labelText: qsTr("Throttle failsafe:"); valueText: _text("THR_FAILSAFE") }
        VehicleSummaryRow { objectName: "batteryFailsafe"; visible: _exists("r.BATT_FS_LOW_ACT"); labelText: qsTr("Battery failsafe:"); valueText: _text("r.BATT_FS_LOW_ACT") }
        VehicleSummaryRow { objectName: "gcsFailsafe"; visible: _exists("FS_GCS_ENABLE"); labelText: qsTr("GCS failsafe:"); valueText: _text("FS_GCS_ENABLE") }
        VehicleSummaryRow { objectName: "fence"; visible: _exists("FENCE_ENABLE"); labelText: qsTr("GeoFence:"); valueText: _text("FENCE_ENABLE") }
        VehicleSummaryRow { objectName: "rtlAltitude"; visible: _exists("RTL_ALT"); labelText: qsTr("RTL min alt:"); valueText: _value("RTL_ALT") }
    }
}
