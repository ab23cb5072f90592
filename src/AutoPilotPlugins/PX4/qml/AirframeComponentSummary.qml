import QtQuick 2.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0

// The airframe in short: system id, airframe type and name, firmware versions.
Item {
    anchors.fill: parent

    AirframeComponentController { id: controller }

    readonly property var  _vehicle:        Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property bool _setupRequired:  !controller.parameterExists(-1, "SYS_AUTOSTART")
                                            || controller.getParameterFact(-1, "SYS_AUTOSTART").value === 0

    function _text(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name).valueString : ""
    }
    // Versions the vehicle reported, empty while it has not.
    function _vehicleText(name) {
        var value = _vehicle ? _vehicle[name] : undefined
        return value === undefined || value === null ? "" : String(value)
    }

    Component.onCompleted: controller.getParameterFact(-1, "SYS_AUTOSTART", true)

    Column {
        anchors.fill: parent
        VehicleSummaryRow { labelText: qsTr("System ID");        valueText: _text("MAV_SYS_ID") }
        VehicleSummaryRow { labelText: qsTr("Airframe type");    valueText: _setupRequired ? qsTr("Setup required") : controller.currentAirframeType }
        VehicleSummaryRow { labelText: qsTr("Vehicle");          valueText: _setupRequired ? qsTr("Setup required") : controller.currentVehicleName }
        VehicleSummaryRow { labelText: qsTr("Firmware Version"); valueText: _vehicleText("firmwareVersionString") }
        VehicleSummaryRow { labelText: qsTr("Custom Fw. Ver.");  valueText: _vehicleText("firmwareCustomVersionString") }
    }
}
