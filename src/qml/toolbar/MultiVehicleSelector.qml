import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0

// The active vehicle, and the choice of another when several are connected.
ToolIndicator {
    id:         root
    objectName: "multiVehicleSelector"
    caption:    qsTr("Vehicle")

    readonly property var _vehicles: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.vehicles : null

    shown:      _vehicles !== null && _vehicles.count > 1
    text:       vehicle ? qsTr("Vehicle %1").arg(vehicle.id) : ""

    detailComponent: Component {
        ColumnLayout {
            Repeater {
                model: root._vehicles
                VntButton {
                    Layout.fillWidth:   true
                    text:               qsTr("Vehicle %1").arg(object.id)
                    checked:            object === root.vehicle
                    onClicked: {
                        root.popup.close()
                        Vantora.multiVehicleManager.activeVehicle = object
                    }
                }
            }
        }
    }
}
