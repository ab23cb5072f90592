import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The twenty auxiliary outputs: function, amplification and offset.
ColumnLayout {
    readonly property var _c: Vantora.morvikVehicleSettingController
    MorvikTip { text: qsTr("Tips: default 50HZ, output PWM: 1000-2000. param1 is output amplification factor, param2 is output offset") }
    Repeater {
        model: 20
        RowLayout {
            readonly property int _n: index + 1
            VntLabel { text: qsTr("PWM %1 ").arg(_n); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 8 }
            MorvikFactCombo { fact: _c ? _c.getParameterFact(-1, "Aux_" + _n + "Func") : null }
            MorvikParamField { label: qsTr("Param1: "); labelWidth: ScreenTools.defaultFontPixelWidth * 8; fact: _c ? _c.getParameterFact(-1, "Aux_" + _n + "Param1") : null; from: -999999999; to: 999999999; decimals: 1 }
            MorvikParamField { label: qsTr("Param2: "); labelWidth: ScreenTools.defaultFontPixelWidth * 8; fact: _c ? _c.getParameterFact(-1, "Aux_" + _n + "Param2") : null; from: -999999999; to: 999999999; decimals: 1 }
        }
    }
}
