import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// Flight-mode assignment in short, in the form the flight-modes page uses.
Item {
    anchors.fill: parent

    FactPanelController { id: controller }

    function _fact(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name) : null
    }

    readonly property var  _fltMode:    _fact("RC_MAP_FLTMODE")
    readonly property var  _modeSw:     _fact("RC_MAP_MODE_SW")
    readonly property bool _simpleMode: (!!_fltMode && _fltMode.value > 0) || (!!_modeSw && _modeSw.value === 0)

    function _switchText(fact) {
        return !fact ? "" : (fact.value === 0 ? qsTr("Disabled") : fact.valueString)
    }

    Column {
        anchors.fill:   parent
        visible:        _simpleMode

        VehicleSummaryRow {
            labelText: qsTr("Mode switch")
            valueText: !_fltMode ? "" : (_fltMode.value === 0 ? qsTr("Setup required") : _fltMode.enumOrValueString)
        }
        Repeater {
            model: 6
            VehicleSummaryRow {
                readonly property var _slot: _fact("COM_FLTMODE" + (index + 1))
                labelText: qsTr("Flight Mode %1 ").arg(index + 1)
                valueText: _slot ? _slot.enumOrValueString : ""
            }
        }
    }

    Column {
        anchors.fill:   parent
        visible:        !_simpleMode

        VehicleSummaryRow {
            labelText: qsTr("Mode switch")
            valueText: !_modeSw ? "" : (_modeSw.value === 0 ? qsTr("Setup required") : _modeSw.valueString)
        }
        VehicleSummaryRow { labelText: qsTr("Position Ctl switch"); valueText: _switchText(_fact("RC_MAP_POSCTL_SW")) }
        VehicleSummaryRow { labelText: qsTr("Loiter switch");       valueText: _switchText(_fact("RC_MAP_LOITER_SW")) }
        VehicleSummaryRow { labelText: qsTr("Return switch");       valueText: _switchText(_fact("RC_MAP_RETURN_SW")) }
    }
}
