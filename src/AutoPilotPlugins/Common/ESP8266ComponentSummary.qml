import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.Controllers 1.0

// Summary of the WiFi bridge for the vehicle summary.
Item {
    anchors.fill: parent

    ESP8266ComponentController { id: controller }

    Column {
        anchors.fill: parent
        VehicleSummaryRow { labelText: qsTr("Firmware Version:"); valueText: controller.version }
        VehicleSummaryRow { labelText: qsTr("WiFi Network:");     valueText: controller.wifiSSID }
        VehicleSummaryRow { labelText: qsTr("UART Baud Rate:");   valueText: controller.baudRates[controller.baudIndex] }
    }
}
