import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Failsafe and return-to-launch settings in short.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    function _text(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name).enumOrValueString : ""
    }
    function _value(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name).value : 0
    }

    Column {
        anchors.fill: parent
        VehicleSummaryRow { labelText: qsTr("Low Battery Failsafe");    valueText: _text("COM_LOW_BAT_ACT") }
        VehicleSummaryRow { labelText: qsTr("RC Loss Failsafe");        valueText: _text("NAV_RCL_ACT") }
        VehicleSummaryRow { labelText: qsTr("RC Loss Timeout");         valueText: _text("COM_RC_LOSS_T") }
        VehicleSummaryRow { labelText: qsTr("Data Link Loss Failsafe"); valueText: _text("NAV_DLL_ACT") }
        VehicleSummaryRow { labelText: qsTr("RTL Climb To");            valueText: _text("RTL_RETURN_ALT") }
        VehicleSummaryRow {
            labelText: qsTr("RTL, Then")
            valueText: _value("RTL_LAND_DELAY") === 0 ? qsTr("Land immediately")
                     : (_value("RTL_LAND_DELAY") < 0 ? qsTr("Loiter and do not land") : qsTr("Loiter and land after specified time"))
        }
        VehicleSummaryRow { labelText: qsTr("Loiter Alt");              valueText: _text("RTL_DESCEND_ALT") }
        VehicleSummaryRow { labelText: qsTr("Land Delay");              valueText: _text("RTL_LAND_DELAY") }
    }
}
