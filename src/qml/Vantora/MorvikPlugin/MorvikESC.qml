import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// ESC calibration at the next power-on and a manual motor test.
ColumnLayout {
    id: _root
    readonly property var  _c:       Vantora.morvikVehicleSettingController
    readonly property var  _vehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property bool _armed:   !!_vehicle && _vehicle.armed
    readonly property bool _escArmed: _c ? Number(_c.paramsToSet[35]) === _c.escCalibrationArmed : false
    property int  _testMotor:  -1     // 0 all, 1.. one motor, -1 none
    property bool _motorTest:  false

    function _set(index, value) {
        var values = _c.paramsToSet
        values[index] = value
        _c.paramsToSet = values
    }

    // Keeps the motor chosen turning at the start throttle while testing.
    Timer {
        objectName: "motorControlTimer"
        interval:   300
        repeat:     true
        running:    _root._motorTest && _root._testMotor >= 0 && !!_root._vehicle
        onTriggered: {
            var percent = Math.max(0, Math.min(100, Number(_root._c.paramsToSet[32])))
            if (_root._testMotor === 0) {
                for (var m = 1; m <= _root._c.motorCount; m++) {
                    _root._vehicle.motorTest(m, percent, 1, false)
                }
            } else {
                _root._vehicle.motorTest(_root._testMotor, percent, 1, false)
            }
        }
    }
    // Follows the vehicle's ESC calibration flag while the page is open.
    Timer {
        interval:   3000
        repeat:     true
        running:    _root.visible && !!_root._c
        onTriggered: _root._c.refreshParameter("Init_CalibESC")
    }

    MorvikTip { text: qsTr("Tips: start throttle, usually 10-15") }
    MorvikParamField { label: qsTr("Start throtttle: "); paramIndex: 32 /* AC_STThr */; from: 5; to: 30; decimals: 2; unit: "%" }
    MorvikTip { text: qsTr("Tips: full throttle ratio(0.9-1)") }
    MorvikParamField { label: qsTr("Full throttle ratio: "); paramIndex: 33 /* AC_FullThrR */; from: 0.9; to: 1; decimals: 2 }
    MorvikTip { text: qsTr("Tips: 0-1,usually 0.45") }
    MorvikParamField { label: qsTr("None linear ratio: "); paramIndex: 34 /* AC_NonlinF */; from: 0; to: 1; decimals: 2; unit: "%" }
    MorvikParamField { label: qsTr("Calibration time: "); paramIndex: 31 /* Init_CalibESC_T */; from: 1; to: 6; decimals: 2; unit: "S" }
    MorvikTip { text: qsTr("Tips: Please remove the propeller before ESC calibration!!!") }
    MorvikTip { visible: _root._escArmed; text: qsTr("Tips: calibration will begin at the next power on. Please remove the propellers first!") }
    VntButton {
        objectName: "escCalibrationButton"
        text:       _root._escArmed ? qsTr("Cancel") : qsTr("Calibration")
        onClicked: {
            if (_root._escArmed) {
                _root._set(35, 0)
                _root._c.audioOutputSay(qsTr("Calibration cancel"))
            } else {
                _root._set(35, _root._c.escCalibrationArmed)
                _root._c.audioOutputSay(qsTr("Calibration will begin at the next power on. Please remove the propellers first!"))
            }
            _root._c.saveAllParameters()
        }
    }

    RowLayout {
        VntLabel { text: qsTr("Enable motor test: ") }
        VntSwitch {
            objectName: "motorTestSwitch"
            checked:    _root._motorTest
            onClicked: {
                _root._motorTest = checked
                _root._testMotor = -1
            }
        }
    }
    MorvikTip { text: qsTr("Tips: motor output is start throttle, Please remove the propellers before manual motor test !!!") }
    VntLabel { visible: _root._armed; text: qsTr("Unable to test motor while Vehicle is armed!") }
    Flow {
        Layout.fillWidth:   true
        spacing:            ScreenTools.defaultFontPixelWidth
        enabled:            _root._motorTest && !!_root._vehicle
        VntButton { objectName: "armButton";    text: qsTr("Arm");    onClicked: _root._vehicle.armed = true }
        VntButton { objectName: "disarmButton"; text: qsTr("Disarm"); onClicked: { _root._testMotor = -1; _root._vehicle.armed = false } }
        VntButton {
            objectName: "allMotorButton"
            text:       qsTr("All motor")
            enabled:    !_root._armed
            onClicked:  _root._testMotor = _root._testMotor === 0 ? -1 : 0
        }
        Repeater {
            model: _root._c ? _root._c.motorCount : 0
            VntButton {
                text:       qsTr("Motor ") + (index + 1)
                enabled:    !_root._armed
                checked:    _root._testMotor === index + 1
                onClicked:  _root._testMotor = _root._testMotor === index + 1 ? -1 : index + 1
            }
        }
    }
}
