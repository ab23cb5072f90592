import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The CAN ports: rates and the drivers of each port.
ColumnLayout {
    readonly property var _c: Vantora.morvikVehicleSettingController
    MorvikTip { text: qsTr("Tips: Baudrate MAX 1M HZ") }
    MorvikParamField { label: qsTr("CAN Baudrate: "); paramIndex: 49 /* CAN_Baud */; from: 1; to: 1000000; decimals: 1; unit: "HZ" }
    MorvikParamField { label: qsTr("CAN DataBaudrate: "); paramIndex: 50 /* CAN_DataBaud */; from: 1; to: 5000000; decimals: 1; unit: "HZ" }
    Repeater {
        model: 4
        MorvikBitmaskChecks {
            label:      qsTr("Can func %1: ").arg(index + 1)
            paramIndex: 51 + index   // CAN_DrvEna1 .. CAN_DrvEna4
            fact:       _c ? _c.getParameterFact(-1, "CAN_DrvEna" + (index + 1)) : null
        }
    }
}
