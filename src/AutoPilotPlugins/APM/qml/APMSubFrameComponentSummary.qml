import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Submarine frame in short: the frame, the firmware version and its source revision.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    readonly property var _vehicle:     controller.vehicle
    readonly property var _frameConfig: controller.parameterExists(-1, "FRAME_CONFIG") ? controller.getParameterFact(-1, "FRAME_CONFIG", false) : null

    function _frameName() {
        if (!_frameConfig) {
            return qsTr("Unknown")
        }
        switch (Number(_frameConfig.rawValue)) {
        case 0: return "BlueROV1"
        case 1: return "BlueROV2/Vectored"
        case 2: return "Vectored-6DOF"
        case 4: return "SimpleROV-3"
        case 5: return "SimpleROV-4"
        case 6: return "SimpleROV-5"
        case 7: return qsTr("Custom")
        }
        return qsTr("Unknown")
    }

    Column {
        anchors.fill: parent

        VehicleSummaryRow { objectName: "frameType"; labelText: qsTr("Frame Type"); valueText: _frameName() }
        VehicleSummaryRow {
            objectName: "firmwareVersion"
            labelText:  qsTr("Firmware Version")
            valueText:  _vehicle ? _vehicle.firmwareMajorVersion + "." + _vehicle.firmwareMinorVersion + "." + _vehicle.firmwarePatchVersion + " " + _vehicle.firmwareVersionTypeString : ""
        }
        VehicleSummaryRow { objectName: "gitRevision"; labelText: qsTr("Git Revision"); valueText: _vehicle ? _vehicle.gitHash : "" }
    }
}
