import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The flight controller's simple fence.
ColumnLayout {
    readonly property var _c: Vantora.morvikVehicleSettingController
    MorvikTip { text: qsTr("Tips: simple fence setting") }
    RowLayout {
        VntLabel { text: qsTr("Simple fence enable: "); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 34 }
        VntSwitch {
            objectName: "fenceEnableSwitch"
            checked:    parent.parent._c ? (parent.parent._c.paramsToSet[93] & 1) === 1 : false
            onClicked: {
                var values = parent.parent._c.paramsToSet
                values[93] = checked ? 1 : 0   // FENCE_ENABLE
                parent.parent._c.paramsToSet = values
            }
        }
    }
    MorvikParamField { label: qsTr("Fence max height: "); paramIndex: 94 /* FENCE_ALT_MAX */; from: 1; to: 100000; decimals: 1; unit: "m"; fieldName: "fenceMaxHeightField" }
    MorvikParamField { label: qsTr("Fence radius: "); paramIndex: 95 /* FENCE_RADIUS */; from: 1; to: 10000000; decimals: 1; unit: "m" }
}
