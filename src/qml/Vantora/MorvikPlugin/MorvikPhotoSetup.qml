import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The camera trigger outputs.
ColumnLayout {
    MorvikTip { text: qsTr("Tips: PWM ouput for camera off,usually 1000 or 60000, value is 60000 when camera is low-level trigger. ") }
    MorvikParamField { label: qsTr("Camera off PWM: "); paramIndex: 87 /* Aux_CamOffPwm */; from: 0; to: 65535; decimals: 0; fieldName: "cameraOffPwmField" }
    MorvikTip { text: qsTr("Tips: PWM ouput for camera on,usually 2000 or 0, value is 0 when camera is low-level trigger. ") }
    MorvikParamField { label: qsTr("Camera on PWM: "); paramIndex: 88 /* Aux_CamOnPwm */; from: 0; to: 65535; decimals: 0 }
    MorvikTip { text: qsTr("Tips: Camera trigger time, usually 0.1 S") }
    MorvikParamField { label: qsTr("Camera trigger time: "); paramIndex: 89 /* Aux_CamShTime */; from: 0.01; to: 1; decimals: 2; unit: "S" }
    MorvikTip { text: qsTr("Tips: 1: enabled, 0: disabled") }
    MorvikParamField { label: qsTr("Camera hot shoe enable: "); paramIndex: 90 /* Aux_CamTrigEna */; from: 0; to: 1; decimals: 0 }
    MorvikTip { text: qsTr("Tips: 2: record RTK, 1: record GPS, 0:No record") }
    MorvikParamField { label: qsTr("PPK Log: "); paramIndex: 91 /* SDLog_PPK */; from: 0; to: 2; decimals: 0 }
    MorvikTip { text: qsTr("Tips: need to disable the pwm camera trig frist.   1: enabled, 0: disable") }
    MorvikParamField { label: qsTr("Pod take photo at auto mission: "); paramIndex: 92 /* Aux_YTSurveyPic */; from: 0; to: 1; decimals: 0 }
}
