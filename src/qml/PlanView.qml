import QtQuick 2.15

import Vantora 1.0
import Vantora.FlightMap 1.0

// The plan view: the map on which plans are edited. Its position is not
// stored; it opens where the fly view's map is.
Item {
    readonly property var flightMap: _flightMap

    FlightMap {
        id:             _flightMap
        anchors.fill:   parent
    }
}
