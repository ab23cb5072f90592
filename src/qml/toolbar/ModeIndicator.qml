import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// The vehicle's flight mode; the popup offers the firmware's flight modes and
// sends the one picked (the vehicle's flightMode setter sends SET_MODE).
ToolIndicator {
    id:         root
    objectName: "modeIndicator"
    caption:    qsTr("Flight Mode")
    text:       vehicle ? (vehicle.flightMode !== "" ? vehicle.flightMode : qsTr("Unknown")) : ""
    popupTitle: qsTr("Select Flight Mode")

    // Sends mode to the vehicle and closes the popup.
    function pickMode(mode) {
        popup.close()
        if (vehicle && vehicle.flightModeSetAvailable) {
            vehicle.flightMode = mode
        }
    }

    detailComponent: Component {
        ColumnLayout {
            spacing: ScreenTools.defaultFontPixelHeight / 4

            VntLabel {
                visible:    root.vehicle && !root.vehicle.flightModeSetAvailable
                text:       qsTr("This vehicle's flight mode cannot be set from here.")
            }
            Repeater {
                model: root.vehicle ? root.vehicle.flightModes : []
                VntButton {
                    objectName:         "modeButton_" + modelData
                    Layout.fillWidth:   true
                    text:               modelData
                    checked:            root.vehicle && root.vehicle.flightMode === modelData
                    enabled:            root.vehicle && root.vehicle.flightModeSetAvailable
                    onClicked:          root.pickMode(modelData)
                }
            }
        }
    }
}
