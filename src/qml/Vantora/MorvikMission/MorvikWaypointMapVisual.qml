import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.FlightMap 1.0

// One waypoint of a waypoint route on the map: its numbered marker with the
// names of its actions and, while the route is edited, its drag handle. The
// route's layer binds the states and answers the signals.
Item {
    id: root

    property var    map
    property var    waypoint
    // The waypoint's place in the route, from 0 (its marker shows it from 1).
    property int    waypointIndex:  0
    property string actionsText
    property bool   selected:       false
    property bool   current:        false
    // The drag handle is shown.
    property bool   editable:       false

    signal clicked()
    signal moved(var coordinate)
    signal handleClicked()

    // The marker's bindings may run once more after this item is gone
    // (the map item goes on the next turn of the event loop): each reads
    // this item through a check.
    MorvikMapObject {
        map: root.map
        component: Component {
            MapQuickItem {
                objectName:     root ? "waypointMarker_" + root.waypointIndex : ""
                coordinate:     root && root.waypoint ? root.waypoint.coord : QtPositioning.coordinate()
                anchorPoint.x:  sourceItem.width / 2
                anchorPoint.y:  sourceItem.height / 2
                z:              Vantora.zOrderMapItems + 1
                sourceItem: MorvikWaypointLabel {
                    label:          root ? String(root.waypointIndex + 1) : ""
                    actionsText:    root ? root.actionsText : ""
                    selected:       root ? root.selected : false
                    current:        root ? root.current : false
                    onClicked: {
                        if (root) {
                            root.clicked()
                        }
                    }
                }
            }
        }
    }

    // Made in the window's idle time: an edit begun with a long route in
    // view asks for a handle for every marker at once.
    Loader {
        active:         root.editable
        asynchronous:   true
        sourceComponent: ShapeVertexHandle {
            map:        root.map
            handleName: "waypointHandle_" + root.waypointIndex
            label:      String(root.waypointIndex + 1)
            color:      "#f59e0b"
            coordinate: root && root.waypoint ? root.waypoint.coord : QtPositioning.coordinate()
            onMoved:    root.moved(coordinate)
            onClicked:  root.handleClicked()
        }
    }
}
