import QtQuick 2.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.FactSystem 1.0

// The frame in short: frame class, frame type and the firmware's version.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    readonly property var _vehicle:    controller.vehicle
    readonly property var _frameClass: controller.getParameterFact(-1, "FRAME_CLASS")
    readonly property var _frameType:  controller.getParameterFact(-1, "FRAME_TYPE", false)

    function _firmwareVersion() {
        if (!_vehicle || _vehicle.firmwareMajorVersion === -1) {
            return qsTr("Unknown")
        }
        return _vehicle.firmwareMajorVersion + "." + _vehicle.firmwareMinorVersion + "." + _vehicle.firmwarePatchVersion
               + " " + _vehicle.firmwareVersionTypeString
    }

    Column {
        anchors.fill: parent
        VehicleSummaryRow {
            objectName: "frameClassRow"
            labelText:  qsTr("Frame Class")
            valueText:  _frameClass ? _frameClass.enumStringValue : ""
        }
        VehicleSummaryRow {
            objectName: "frameTypeRow"
            visible:    !!_frameType
            labelText:  qsTr("Frame Type")
            valueText:  _frameType ? _frameType.enumStringValue : ""
        }
        VehicleSummaryRow {
            objectName: "firmwareVersionRow"
            labelText:  qsTr("Firmware Version")
            valueText:  _firmwareVersion()
        }
    }
}
