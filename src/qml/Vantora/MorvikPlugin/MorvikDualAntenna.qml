import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The rover antenna of the dual-antenna heading, from the base antenna.
ColumnLayout {
    MorvikTip { text: qsTr("Tips: the base antenna is the coordinate origin") }
    MorvikParamField { id: _x; label: qsTr("Rover antenna X-axis coordinate: "); paramIndex: 46 /* GPSDAO_VecX */; from: -500; to: 500; decimals: 1; unit: "cm" }
    MorvikParamField { id: _y; label: qsTr("Rover antenna Y-axis coordinate: "); paramIndex: 47 /* GPSDAO_VecY */; from: -500; to: 500; decimals: 1; unit: "cm" }
    MorvikParamField { label: qsTr("Rover antenna Z-axis coordinate: "); paramIndex: 48 /* GPSDAO_VecZ */; from: -500; to: 500; decimals: 1; unit: "cm" }
    MorvikOffsetDrawing {
        frontText: qsTr("Base antenna Front: X+"); backText: qsTr("Base antenna Back: X-"); leftText: qsTr("Base antenna Left: Y+"); rightText: qsTr("Base antenna Right: Y-")
        marks: [ { label: qsTr("Base"), x: 0, y: 0 }, { label: qsTr("Rover"), x: _x.value, y: _y.value } ]
    }
}
