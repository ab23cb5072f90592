import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.FlightMap 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0
import Vantora.MorvikMissionController 1.0

// A mapping-area mission on the map: the area polygon (with a handle per
// vertex and one per edge middle while it is edited), the survey transects,
// the take-off point, the radar-calibration circles and the legs that run
// into the terrain.
Item {
    id: root

    property var  map
    property var  mission
    property bool editing: false

    readonly property var _activeVehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property var _vertices: mission ? mission.polygonPathEdit : []

    MorvikMapObject {
        map: root.map
        component: Component {
            MapPolygon {
                objectName:     "mappingPolygon"
                path:           root._vertices
                color:          Qt.rgba(0.11, 0.64, 0.98, 0.15)
                border.color:   "#1ca2fb"
                border.width:   2
                z:              Vantora.zOrderMapItems - 2
            }
        }
    }

    MorvikMapObject {
        map: root.map
        component: Component {
            MapPolyline {
                objectName: "mappingTransects"
                path:       root.mission ? root.mission.visualTransects : []
                line.width: 2
                line.color: "#facc15"
                z:          Vantora.zOrderWaypointLines
            }
        }
    }

    Repeater {
        model: root.mission ? root.mission.terrainCollisionLines : null
        delegate: MorvikMapObject {
            map: root.map
            readonly property var leg: object
            readonly property int legIndex: index
            component: Component {
                MapPolyline {
                    objectName: "mappingCollisionLeg_" + legIndex
                    path:       leg ? [leg.coord1, leg.coord2] : []
                    visible:    leg ? leg.terrainCollision === FlightPath.Collided : false
                    line.width: 4
                    line.color: "red"
                    z:          Vantora.zOrderWaypointLines + 1
                }
            }
        }
    }

    Repeater {
        model: root.mission && root.mission.radarCaliEnable ? root.mission.radarModel : null
        delegate: MorvikMapObject {
            map: root.map
            readonly property var radarItem: object
            readonly property int radarIndex: index
            component: Component {
                MapCircle {
                    objectName:     "mappingRadarCircle_" + radarIndex
                    center:         radarItem ? radarItem.center : QtPositioning.coordinate()
                    radius:         radarItem ? radarItem.radius : 0
                    color:          "transparent"
                    border.color:   "#a855f7"
                    border.width:   2
                    z:              Vantora.zOrderMapItems - 1
                }
            }
        }
    }

    MorvikMapObject {
        map: root.map
        component: Component {
            MapQuickItem {
                objectName:     "mappingTakeoff"
                coordinate:     root.mission ? root.mission.takeoffCoordinate : QtPositioning.coordinate()
                visible:        coordinate.isValid
                anchorPoint.x:  sourceItem.width / 2
                anchorPoint.y:  sourceItem.height / 2
                z:              Vantora.zOrderMapItems
                sourceItem: MorvikWaypointLabel {
                    label:      qsTr("H")
                    fillColor:  "#16a34a"
                    onClicked:  if (root.editing) { _takeoffMenu.popup() }
                }
            }
        }
    }

    // Vertex handles while the area is edited; a click selects the vertex
    // for the panel's coordinate fields.
    Repeater {
        model: root.editing ? root._vertices.length : 0
        delegate: ShapeVertexHandle {
            map:        root.map
            handleName: "mappingVertex_" + index
            color:      root.mission && root.mission.selectedVertex === index ? "#f59e0b" : "white"
            coordinate: index < root._vertices.length ? root._vertices[index] : QtPositioning.coordinate()
            onMoved:    root.mission.adjustVertex(index, coordinate)
            onClicked:  root.mission.selectedVertex = index
        }
    }

    // A handle in the middle of each edge splits it.
    Repeater {
        model: root.editing ? root._vertices.length : 0
        delegate: ShapeVertexHandle {
            readonly property var _this: index < root._vertices.length ? root._vertices[index] : QtPositioning.coordinate()
            readonly property var _next: root._vertices.length > 0 ? root._vertices[(index + 1) % root._vertices.length] : QtPositioning.coordinate()
            map:        root.map
            handleName: "mappingSplit_" + index
            round:      true
            color:      "#1ca2fb"
            coordinate: _this.isValid && _next.isValid ? _this.atDistanceAndAzimuth(_this.distanceTo(_next) / 2, _this.azimuthTo(_next)) : QtPositioning.coordinate()
            onClicked:  root.mission.splitPolygonSegment(index)
        }
    }

    Loader {
        active: root.editing && root.mission !== null
        sourceComponent: ShapeVertexHandle {
            map:        root.map
            handleName: "mappingTakeoffHandle"
            round:      true
            color:      "#16a34a"
            coordinate: root.mission.takeoffCoordinate
            onMoved:    root.mission.takeoffCoordinate = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude, root.mission.takeoffCoordinate.altitude)
            onClicked:  _takeoffMenu.popup()
        }
    }

    VntMenu {
        id: _takeoffMenu
        objectName: "mappingTakeoffMenu"
        VntMenuItem {
            objectName: "mappingMoveToVehicle"
            text:       qsTr("Move to vehicle position")
            enabled:    root._activeVehicle !== null && root._activeVehicle.coordinate.isValid
            onTriggered: {
                var c = root._activeVehicle.coordinate
                root.mission.takeoffCoordinate = QtPositioning.coordinate(c.latitude, c.longitude, root.mission.takeoffCoordinate.altitude)
            }
        }
    }
}
