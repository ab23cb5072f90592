import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// The stick and auxiliary channel assignments in short.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    readonly property var  _vehicle:    controller.vehicle
    readonly property bool _multiRotor: !!_vehicle && _vehicle.multiRotor

    // unsetText is shown for a value of 0; a missing parameter shows nothing.
    function _text(name, unsetText) {
        if (!controller.parameterExists(-1, name)) {
            return ""
        }
        var fact = controller.getParameterFact(-1, name)
        return fact.value === 0 ? unsetText : fact.valueString
    }

    Column {
        anchors.fill: parent
        VehicleSummaryRow { labelText: qsTr("Roll");     valueText: _text("RC_MAP_ROLL",     qsTr("Setup required")) }
        VehicleSummaryRow { labelText: qsTr("Pitch");    valueText: _text("RC_MAP_PITCH",    qsTr("Setup required")) }
        VehicleSummaryRow { labelText: qsTr("Yaw");      valueText: _text("RC_MAP_YAW",      qsTr("Setup required")) }
        VehicleSummaryRow { labelText: qsTr("Throttle"); valueText: _text("RC_MAP_THROTTLE", qsTr("Setup required")) }
        VehicleSummaryRow { labelText: qsTr("Flaps");    valueText: _text("RC_MAP_FLAPS",    qsTr("Disabled")); visible: !_multiRotor }
        VehicleSummaryRow { labelText: qsTr("Aux1");     valueText: _text("RC_MAP_AUX1",     qsTr("Disabled")) }
        VehicleSummaryRow { labelText: qsTr("Aux2");     valueText: _text("RC_MAP_AUX2",     qsTr("Disabled")) }
    }
}
