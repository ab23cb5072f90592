import QtQuick 2.15
import QtQuick.Controls 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.FlightMap 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0
import Vantora.MorvikMissionController 1.0

// A waypoint mission on the map: the take-off point, the numbered waypoints
// with the names of their actions, the route, the legs that hit terrain and
// the custom return point. While the mission is edited the points can be
// dragged; in flight a waypoint's menu jumps the vehicle to it.
Item {
    id: root

    property var  map
    property var  mission
    property var  controller:   Vantora.morvikMissionController
    property bool editing:      false
    property bool inFlight:     false

    readonly property var  _activeVehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null

    // A route of more waypoints than a map draws whole is drawn as a window
    // onto it (MapItemWindow): markers for the waypoints in view, the route
    // thinned to a pixel, made a few at a time. A marker per waypoint of a
    // route of thousands held the window for tens of seconds.
    readonly property int  detailedWaypoints: _window.detailedItems
    readonly property bool windowed: _longRoute(mission)
    // True once every marker the route (or, windowed, the view) asks for is made.
    readonly property bool visualsComplete: !windowed || _window.complete
    function _longRoute(m) {
        return m !== null && m !== undefined && m.wayPoints.count > detailedWaypoints
    }
    // Read in one expression: a long route never reaches the model, not
    // even for the moment between two bindings.
    readonly property var  _wholeModel: mission && !_longRoute(mission) ? mission.wayPoints : null

    // The route drawn whole.
    readonly property var  _routePath: {
        var path = []
        if (!mission || _longRoute(mission)) {
            return path
        }
        if (mission.takeoffCoordinate && mission.takeoffCoordinate.isValid) {
            path.push(mission.takeoffCoordinate)
        }
        // A waypoint off the globe (NaN, beyond ±90°) is left out of the line.
        var points = mission.wayPointsModel
        for (var i = 0; i < points.length; i++) {
            if (points[i].isValid) {
                path.push(points[i])
            }
        }
        return path
    }

    // The short names of a waypoint's actions, as the map labels them.
    function actionsText(item) {
        if (!item || !item.actionList) {
            return ""
        }
        var names = []
        for (var i = 0; i < item.actionList.count; i++) {
            names.push(actionName(item.actionList.get(i).action))
        }
        return names.join("")
    }

    function actionName(action) {
        switch (action) {
        case 0: return qsTr("Land ")
        case 1: return qsTr("Jump ")
        case 2: return qsTr("Servo ")
        case 3: return qsTr("Delay ")
        case 4: return qsTr("Yaw ")
        case 5: return qsTr("Take photos ")
        case 6: return qsTr("Stop photos ")
        case 7: return qsTr("TakeOnephoto ")
        }
        return ""
    }

    // A marker's click: in flight the waypoint's menu, else its selection.
    function _markerClicked(index) {
        if (inFlight) {
            _waypointMenu.waypointIndex = index
            _waypointMenu.popup()
        } else if (mission) {
            mission.selectedWayPointIndex = index
        }
    }

    // A drag of a waypoint's handle: the waypoint moves, keeping its altitude.
    function _handleMoved(index, waypoint, coordinate) {
        if (!_refuseInFlight() && mission && waypoint) {
            mission.adjustCoordinate(index, QtPositioning.coordinate(coordinate.latitude, coordinate.longitude, waypoint.coord.altitude))
        }
    }

    // Edits in flight change the flying route: the mission is stopped first.
    function _refuseInFlight() {
        if (inFlight) {
            _stopFirstNote.visible = true
            _stopFirstTimer.restart()
            return true
        }
        return false
    }

    MorvikMapObject {
        map: root.map
        component: Component {
            MapPolyline {
                objectName: "waypointRoute"
                path:       root._routePath
                line.width: 3
                line.color: "#1ca2fb"
                z:          Vantora.zOrderWaypointLines
            }
        }
    }

    // Legs that run into the terrain.
    Repeater {
        model: root.mission ? root.mission.terrainCollisionLines : null
        delegate: MorvikMapObject {
            map: root.map
            readonly property var leg: object
            readonly property int legIndex: index
            component: Component {
                MapPolyline {
                    objectName: "waypointCollisionLeg_" + legIndex
                    path:       leg ? [leg.coord1, leg.coord2] : []
                    visible:    leg ? leg.terrainCollision === FlightPath.Collided : false
                    line.width: 4
                    line.color: "red"
                    z:          Vantora.zOrderWaypointLines + 1
                }
            }
        }
    }

    // The take-off point.
    MorvikMapObject {
        map: root.map
        component: Component {
            MapQuickItem {
                objectName:     "waypointTakeoff"
                coordinate:     root.mission ? root.mission.takeoffCoordinate : QtPositioning.coordinate()
                visible:        coordinate.isValid
                anchorPoint.x:  sourceItem.width / 2
                anchorPoint.y:  sourceItem.height / 2
                z:              Vantora.zOrderMapItems
                sourceItem: MorvikWaypointLabel {
                    label:          qsTr("H")
                    fillColor:      "#16a34a"
                    onClicked:      if (root.editing) { _takeoffMenu.popup() }
                }
            }
        }
    }

    Loader {
        active: root.editing && root.mission !== null && !root.inFlight
        sourceComponent: ShapeVertexHandle {
            map:        root.map
            handleName: "waypointTakeoffHandle"
            round:      true
            color:      "#16a34a"
            coordinate: root.mission.takeoffCoordinate
            onMoved:    root.mission.takeoffCoordinate = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude, root.mission.takeoffCoordinate.altitude)
            onClicked:  _takeoffMenu.popup()
        }
    }

    // The custom return point.
    MorvikMapObject {
        map: root.map
        component: Component {
            MapQuickItem {
                objectName:     "waypointCustomReturn"
                coordinate:     root.mission ? root.mission.customReturnCoord : QtPositioning.coordinate()
                visible:        root.mission !== null && root.mission.customReturnCoordEnable && coordinate.isValid
                anchorPoint.x:  sourceItem.width / 2
                anchorPoint.y:  sourceItem.height / 2
                z:              Vantora.zOrderMapItems
                sourceItem: MorvikWaypointLabel {
                    label:      qsTr("R")
                    fillColor:  "#9333ea"
                }
            }
        }
    }

    // One waypoint's marker and handle (waypoint and waypointIndex given at creation).
    Component {
        id: _waypointVisualComponent
        MorvikWaypointMapVisual {
            map:            root.map
            actionsText:    root.actionsText(waypoint)
            selected:       root.mission !== null && root.mission.selectedWayPointIndex === waypointIndex
            current:        root.inFlight && root.controller !== null && root.controller.currentWayPointIndex === waypointIndex
            editable:       root.editing && !root.inFlight
            onClicked:      root._markerClicked(waypointIndex)
            onMoved:        root._handleMoved(waypointIndex, waypoint, coordinate)
            onHandleClicked: {
                if (root.mission) {
                    root.mission.selectedWayPointIndex = waypointIndex
                }
            }
        }
    }

    // The waypoints of a route drawn whole.
    Repeater {
        model: root._wholeModel
        delegate: Item {
            id: _holder
            readonly property var waypoint: object
            readonly property int waypointIndex: index
            Component.onCompleted: {
                var visual = _waypointVisualComponent.createObject(_holder, { "waypoint": waypoint, "waypointIndex": waypointIndex })
                if (visual) {
                    visual.waypointIndex = Qt.binding(function() { return _holder.waypointIndex })
                }
            }
        }
    }

    // A long route's window. The waypoint edited (or flown to) keeps its
    // marker and handle while it is in view, even in a cell another took.
    readonly property var _keptWaypoints: {
        var kept = []
        if (mission) {
            kept.push(mission.selectedWayPointIndex)
        }
        if (inFlight && controller) {
            kept.push(controller.currentWayPointIndex)
        }
        return kept
    }
    on_KeptWaypointsChanged: _window.request()

    MapItemWindow {
        id:             _window
        map:            root.map
        active:         root.windowed
        pathColor:      "#1ca2fb"
        pathZ:          Vantora.zOrderWaypointLines
        pathPieceName:  "waypointRoutePiece"
        pickItems: function(area, columns, rows) {
            return root.mission ? root.mission.mapWindowItems(area, columns, rows, root._keptWaypoints) : []
        }
        pathOf: function(tolerance) { return root.mission ? root.mission.mapWindowPath(tolerance) : [] }
        createVisual: function(entry) {
            return _waypointVisualComponent.createObject(root, { "waypoint": entry.item, "waypointIndex": entry.index })
        }
        updateVisual: function(visual, entry) { visual.waypointIndex = entry.index }
    }

    // An edit moves, adds or removes waypoints: the window picks again.
    Connections {
        target:                 root.mission
        ignoreUnknownSignals:   true
        function onWayPointsModelChanged()      { _window.request() }
        function onTakeoffCoordinateChanged()   { _window.request() }
    }
    onMissionChanged: _window.refresh()

    VntMenu {
        id: _takeoffMenu
        objectName: "waypointTakeoffMenu"
        VntMenuItem {
            objectName: "waypointMoveToVehicle"
            text:       qsTr("Move to vehicle position")
            enabled:    root._activeVehicle !== null && root._activeVehicle.coordinate.isValid
            onTriggered: {
                if (!root._refuseInFlight() && root.mission) {
                    root.mission.setTakeoffCoordinateAndMoveAll(root._activeVehicle.coordinate)
                }
            }
        }
    }

    VntMenu {
        id: _waypointMenu
        objectName: "waypointFlightMenu"
        property int waypointIndex: -1
        VntMenuItem {
            objectName: "waypointJumpTo"
            text:       qsTr("Jump to this waypoint")
            onTriggered: root.controller.setCurrentMissionSequence(_waypointMenu.waypointIndex + 1)
        }
    }

    Rectangle {
        id:         _stopFirstNote
        objectName: "waypointStopFirstNote"
        visible:    false
        parent:     root.map ? root.map : root
        anchors.centerIn: parent
        width:      _stopFirstText.width + ScreenTools.defaultFontPixelWidth * 4
        height:     _stopFirstText.height * 2
        radius:     4
        color:      "#cc000000"
        z:          Vantora.zOrderTopMost
        Text {
            id:                 _stopFirstText
            anchors.centerIn:   parent
            text:               qsTr("Please stop the mission first")
            color:              "white"
        }
        // Clicks on the note stay with it, off the map below.
        MouseArea { anchors.fill: parent }
        Timer {
            id:         _stopFirstTimer
            interval:   2000
            onTriggered: _stopFirstNote.visible = false
        }
    }
}
