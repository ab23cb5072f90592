import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// One check box per bit of a parameter's bitmask metadata; the value is the
// controller's list entry at paramIndex, or else the fact's raw value.
RowLayout {
    id: _root
    property string label: ""
    property var    fact: null
    property int    paramIndex: -1
    readonly property var _c: Vantora.morvikVehicleSettingController
    readonly property int value: paramIndex >= 0 && _c ? Number(_c.paramsToSet[paramIndex]) : fact ? Number(fact.rawValue) : 0

    function setBit(bit, on) {
        var v = on ? (value | bit) : (value & ~bit)
        if (paramIndex >= 0 && _c) {
            var values = _c.paramsToSet
            values[paramIndex] = v
            _c.paramsToSet = values
        } else if (fact) {
            fact.rawValue = v
        }
    }

    VntLabel { text: _root.label; Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 20 }
    VntLabel { text: "--"; visible: !_root.fact }
    Flow {
        Layout.fillWidth: true
        spacing: ScreenTools.defaultFontPixelWidth
        Repeater {
            model: _root.fact ? _root.fact.bitmaskStrings : []
            VntCheckBox {
                readonly property int _bit: Number(_root.fact.bitmaskValues[index])
                text:       modelData
                checked:    (_root.value & _bit) !== 0
                onClicked:  _root.setBit(_bit, checked)
            }
        }
    }
}
