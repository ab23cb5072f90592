import QtQuick 2.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FlightMap 1.0

// The tall instrument panel: attitude above compass on a rounded window.
Rectangle {
    id:         root
    height:     _outerRadius * 4
    radius:     _outerRadius
    color:      Vantora.globalPalette.window

    readonly property var  _activeVehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property real _outerRadius:   width / 2
    readonly property real _margin:        0.05 * width / 2
    readonly property real _innerRadius:   _outerRadius - _margin

    DeadMouseArea { anchors.fill: parent }

    VntAttitudeWidget {
        id:                         _attitude
        anchors.topMargin:          root._margin
        anchors.top:                parent.top
        anchors.horizontalCenter:   parent.horizontalCenter
        size:                       root._innerRadius * 2
        vehicle:                    root._activeVehicle
    }

    VntCompassWidget {
        anchors.topMargin:          root._margin * 2
        anchors.top:                _attitude.bottom
        anchors.horizontalCenter:   parent.horizontalCenter
        size:                       root._innerRadius * 2
        vehicle:                    root._activeVehicle
    }
}
