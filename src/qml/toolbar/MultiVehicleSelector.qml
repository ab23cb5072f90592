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
    // The registry lists vehicles in the order they appeared; the choice lists them by id.
    readonly property var _vehiclesById: {
        var list = []
        var count = _vehicles ? _vehicles.count : 0
        for (var i = 0; i < count; i++) {
            list.push(_vehicles.get(i))
        }
        list.sort(function(a, b) { return a.id - b.id })
        return list
    }

    shown:      _vehicles !== null && _vehicles.count > 1
    text:       vehicle ? qsTr("Vehicle %1").arg(vehicle.id) : ""

    detailComponent: Component {
        ColumnLayout {
            Repeater {
                model: root._vehiclesById
                VntButton {
                    objectName:         "vehicleChoice" + modelData.id
                    Layout.fillWidth:   true
                    text:               qsTr("Vehicle %1").arg(modelData.id)
                    checked:            modelData === root.vehicle
                    onClicked: {
                        root.popup.close()
                        Vantora.multiVehicleManager.activeVehicle = modelData
                    }
                }
            }
        }
    }
}
