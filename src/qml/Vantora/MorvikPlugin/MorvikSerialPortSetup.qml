import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The ten serial ports: function and its parameter (the baud rate).
ColumnLayout {
    readonly property var _c: Vantora.morvikVehicleSettingController
    Repeater {
        model: 10
        RowLayout {
            readonly property int _n: index + 1
            readonly property var _func: _c ? _c.getParameterFact(-1, "Lk_Uart" + _n + "Func") : null
            VntLabel { text: qsTr("Port %1 ").arg(_n); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 8 }
            VntLabel { text: qsTr("Func: ") }
            VntComboBox {
                // The enumeration's groups, then the values of the group chosen.
                enabled:        !!parent._func && parent._func.enumGroupStrings.length > 0
                model:          parent._func ? parent._func.enumGroupStrings : []
                currentIndex:   parent._func ? parent._func.enumGroupStrings.indexOf(parent._func.enumGroupStringFromRawValue) : -1
                onActivated:    parent._func.enumGroupString = model[index]
                Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 16
            }
            MorvikFactCombo { fact: parent._func }
            MorvikParamField { label: qsTr("Param: "); labelWidth: ScreenTools.defaultFontPixelWidth * 8; fact: _c ? _c.getParameterFact(-1, "Lk_Uart" + _n + "Param") : null; from: -999999999; to: 999999999; decimals: 1; unit: "(Baudrate)" }
        }
    }
}
