import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.FlightMap 1.0
import Vantora.ScreenTools 1.0

// A flight exam on the map: the two circles of the figure eight around
// `coord1` and `coord2` with radius `radiusBig`, the outline points, and
// while edited, handles for the centre and both circle centres.
Item {
    id: root

    property var  map
    property var  mission
    property bool editing: false

    Repeater {
        model: root.mission ? 2 : 0
        delegate: MorvikMapObject {
            readonly property var centre: index === 0 ? root.mission.coord1 : root.mission.coord2
            map: root.map
            component: Component {
                MapCircle {
                    objectName:     "teachCircle_" + index
                    center:         centre
                    radius:         root.mission.radiusBig
                    color:          "transparent"
                    border.color:   index === 0 ? "#22c55e" : "#1ca2fb"
                    border.width:   2
                    z:              Vantora.zOrderMapItems - 2
                }
            }
        }
    }

    MorvikMapObject {
        map: root.map
        component: Component {
            MapPolyline {
                objectName: "teachOutline"
                path:       root.mission ? root.mission.coords : []
                line.width: 1
                line.color: "#facc15"
                z:          Vantora.zOrderWaypointLines
            }
        }
    }

    Loader {
        active: root.editing && root.mission !== null
        sourceComponent: Item {
            ShapeVertexHandle {
                map: root.map; handleName: "teachCenter"; round: true; color: "orange"
                coordinate: root.mission.center
                onMoved: root.mission.center = coordinate
            }
            ShapeVertexHandle {
                map: root.map; handleName: "teachCoord1"; color: "#22c55e"
                coordinate: root.mission.coord1
                onMoved: root.mission.coord1 = coordinate
            }
            ShapeVertexHandle {
                map: root.map; handleName: "teachCoord2"; color: "#1ca2fb"
                coordinate: root.mission.coord2
                onMoved: root.mission.coord2 = coordinate
            }
        }
    }
}
