import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The drivers of the four I2C ports.
ColumnLayout {
    readonly property var _c: Vantora.morvikVehicleSettingController
    Repeater {
        model: 4
        MorvikBitmaskChecks {
            label:  qsTr("IIC func %1: ").arg(index + 1)
            fact:   _c ? _c.getParameterFact(-1, "I2C_DrvEna" + (index + 1)) : null
        }
    }
}
