import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The flight-controller box of the vehicle summary for multirotors: the
// airframe, the inertial sensors the controller flies with and the battery
// it expects. The summary page hands in its controller.
ColumnLayout {
    id:         _root
    spacing:    ScreenTools.defaultFontPixelHeight / 4

    property var controller: null

    readonly property bool _noImu:      !controller || controller.presentAccelerometerCount === 0 || controller.presentGyroscopeCount === 0
    readonly property bool _calibrate:  controller && (controller.availableAccelerometerCount !== controller.presentAccelerometerCount
                                                       || controller.availableGyroscopeCount !== controller.presentGyroscopeCount)
    readonly property bool _noAirframe: !controller || controller.uavTypeUnknown

    // The box's state text and colour.
    readonly property string summaryTitle: _noImu ? qsTr("No IMU")
                                           : (_calibrate ? qsTr("Require IMU calibration")
                                              : (_noAirframe ? qsTr("Airframe not set") : qsTr("Normal")))

    function getSummaryColor() {
        if (_noImu) {
            return _vntPal.colorRed
        }
        return _calibrate || _noAirframe ? _vntPal.colorOrange : _vntPal.colorBlue
    }

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    VehicleSummaryRow {
        Layout.fillWidth:   true
        labelText:          qsTr("Airframe")
        valueText:          _root.controller ? _root.controller.uavTypeName : ""
    }
    VehicleSummaryRow {
        Layout.fillWidth:   true
        labelText:          qsTr("Accelerometers")
        valueText:          _root.controller ? _root.controller.availableAccelerometerCount + " / " + _root.controller.presentAccelerometerCount : ""
    }
    VehicleSummaryRow {
        Layout.fillWidth:   true
        labelText:          qsTr("Gyroscopes")
        valueText:          _root.controller ? _root.controller.availableGyroscopeCount + " / " + _root.controller.presentGyroscopeCount : ""
    }
    VehicleSummaryRow {
        Layout.fillWidth:   true
        labelText:          qsTr("Battery")
        valueText:          _root.controller ? _root.controller.batTypeStr : ""
    }
}
