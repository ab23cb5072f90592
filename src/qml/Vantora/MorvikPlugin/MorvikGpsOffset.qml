import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Where the RTK and the HEA/GPS antennas sit relative to the flight controller.
ColumnLayout {
    MorvikTip { text: qsTr("Tips: RTK offset, distance from rtk antenna to the center of flight controller") }
    MorvikParamField { id: _rx; label: qsTr("RTK antenna X-axis coordinate: "); paramIndex: 40 /* POfs_S6_x */; from: -500; to: 500; decimals: 1; unit: "cm" }
    MorvikParamField { id: _ry; label: qsTr("RTK antenna Y-axis coordinate: "); paramIndex: 41 /* POfs_S6_y */; from: -500; to: 500; decimals: 1; unit: "cm" }
    MorvikParamField { label: qsTr("RTK antenna Z-axis coordinate: "); paramIndex: 42 /* POfs_S6_z */; from: -500; to: 500; decimals: 1; unit: "cm" }
    MorvikTip { text: qsTr("Tips: GPS offset, distance from HEA/GPS antenna to the center of flight controller") }
    MorvikParamField { id: _gx; label: qsTr("HEA/GPS antenna X-axis coordinate: "); paramIndex: 43 /* POfs_S7_x */; from: -500; to: 500; decimals: 1; unit: "cm" }
    MorvikParamField { id: _gy; label: qsTr("HEA/GPS antenna Y-axis coordinate: "); paramIndex: 44 /* POfs_S7_y */; from: -500; to: 500; decimals: 1; unit: "cm" }
    MorvikParamField { label: qsTr("HEA/GPS antenna Z-axis coordinate: "); paramIndex: 45 /* POfs_S7_z */; from: -500; to: 500; decimals: 1; unit: "cm" }
    MorvikOffsetDrawing {
        frontText: qsTr("Fc Front: X+"); backText: qsTr("Fc Back: X-"); leftText: qsTr("Fc Left: Y+"); rightText: qsTr("Fc Right: Y-")
        marks: [ { label: qsTr("RTK"), x: _rx.value, y: _ry.value }, { label: qsTr("HEA/GPS"), x: _gx.value, y: _gy.value } ]
    }
}
