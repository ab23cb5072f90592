import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Where the flight controller sits in the vehicle, and its direction.
ColumnLayout {
    MorvikTip { text: qsTr("Tips: set fc installation direction(counterclockwise)") }
    MorvikParamField { label: qsTr("Fc direction: "); paramIndex: 36 /* POfs_Fc_Dir */; from: 0; to: 360; decimals: 1; unit: "deg" }
    MorvikTip { text: qsTr("Tips: distance from fc to  the center of vehicle") }
    MorvikParamField { id: _x; label: qsTr("Fc X offset: "); paramIndex: 37 /* POfs_Fc_x */; from: -500; to: 500; decimals: 1; unit: "cm" }
    MorvikParamField { id: _y; label: qsTr("Fc Y offset: "); paramIndex: 38 /* POfs_Fc_y */; from: -500; to: 500; decimals: 1; unit: "cm" }
    MorvikParamField { label: qsTr("Fc Z offset: "); paramIndex: 39 /* POfs_Fc_z */; from: -500; to: 500; decimals: 1; unit: "cm" }
    MorvikOffsetDrawing {
        frontText: qsTr("Front: X+"); backText: qsTr("Back: X-"); leftText: qsTr("Left: Y+"); rightText: qsTr("Right: Y-")
        marks: [ { label: qsTr("Fc"), x: _x.value, y: _y.value } ]
    }
}
