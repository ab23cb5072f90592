import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Radio in short: the channel of each control, or "Setup required" while the
// control is unmapped or the radio page (vehicleComponent, when the view gives
// it) reports the radio as not calibrated.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    readonly property var  _component:  typeof vehicleComponent !== "undefined" ? vehicleComponent : null
    readonly property bool _calibrated: _component ? _component.setupComplete : true

    function _channel(mapParam) {
        var channel = controller.parameterExists(-1, mapParam) ? controller.getParameterFact(-1, mapParam, false).rawValue : 0
        return channel > 0 && _calibrated ? qsTr("Channel %1").arg(channel) : qsTr("Setup required")
    }

    Column {
        anchors.fill: parent

        VehicleSummaryRow { objectName: "roll";     labelText: qsTr("Roll");     valueText: _channel("RCMAP_ROLL") }
        VehicleSummaryRow { objectName: "pitch";    labelText: qsTr("Pitch");    valueText: _channel("RCMAP_PITCH") }
        VehicleSummaryRow { objectName: "yaw";      labelText: qsTr("Yaw");      valueText: _channel("RCMAP_YAW") }
        VehicleSummaryRow { objectName: "throttle"; labelText: qsTr("Throttle"); valueText: _channel("RCMAP_THROTTLE") }
    }
}
