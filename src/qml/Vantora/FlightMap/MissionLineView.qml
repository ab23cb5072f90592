import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0

// One map line per flight-path segment of the model; a leg that hits the
// terrain is red. The legs are made a few at a time while the window goes
// on drawing (a plan of thousands of legs would otherwise stall it).
MapItemView {
    property bool showSpecialVisual: false

    incubateDelegates: true

    delegate: MapPolyline {
        objectName: "missionLeg"
        line.width: 3
        line.color: object && object.terrainCollision ? "red" : Vantora.globalPalette.mapMissionTrajectory
        z:          Vantora.zOrderWaypointLines
        path:       object && object.coordinate1.isValid && object.coordinate2.isValid ? [ object.coordinate1, object.coordinate2 ] : []
    }
}
