import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.FlightMap 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0
import Vantora.MorvikMissionController 1.0

// A geofence mission on the map: circle fences with their radius, polygon
// fences with a handle per vertex (a click offers "Remove vertex") and a
// handle in each edge middle that splits it, while the mission is edited.
// Inclusion fences are green, exclusion fences red.
Item {
    id: root

    property var  map
    property var  mission
    property bool editing: false

    Repeater {
        // Drawn while edited whatever "Show/Hide" says: an edit needs its fences.
        model: root.mission && (root.mission.visibleOnMap || root.editing) ? root.mission.fences : null
        delegate: Item {
            id: _fence
            // The fence may go before this delegate does: every value has a fallback.
            readonly property var  fence:       object ? object : null
            readonly property int  fenceIndex:  index
            readonly property bool isCircle:    fence !== null && fence.geoFenceType === GeoFenceMission.GeoFenceCircleType
            readonly property color fenceColor: fence !== null && fence.inclusion ? "#22c55e" : "#ef4444"
            readonly property bool  current:    root.mission !== null && root.mission.currentFenceIndex === fenceIndex
            readonly property var   polygon:    fence !== null && !isCircle ? fence.polygonFence : null
            readonly property var   center:     fence !== null ? fence.circleCenter : QtPositioning.coordinate()
            readonly property real  radius:     fence !== null ? fence.circleRadius : 0
            readonly property var   vertices:   polygon ? polygon.path : []

            MorvikMapObject {
                map: _fence.isCircle ? root.map : null
                component: Component {
                    MapCircle {
                        objectName:     "fenceCircle_" + _fence.fenceIndex
                        center:         _fence.center
                        radius:         _fence.radius
                        color:          Qt.rgba(_fence.fenceColor.r, _fence.fenceColor.g, _fence.fenceColor.b, 0.15)
                        border.color:   _fence.fenceColor
                        border.width:   _fence.current ? 3 : 2
                        z:              Vantora.zOrderMapItems - 2
                    }
                }
            }

            MorvikMapObject {
                map: _fence.isCircle ? root.map : null
                component: Component {
                    MapQuickItem {
                        objectName:     "fenceRadiusLabel_" + _fence.fenceIndex
                        coordinate:     _fence.center.isValid ? _fence.center.atDistanceAndAzimuth(_fence.radius, 90) : QtPositioning.coordinate()
                        // Beside the radius handle, not under it.
                        anchorPoint.x:  -ScreenTools.defaultFontPixelHeight
                        anchorPoint.y:  sourceItem.height / 2
                        z:              Vantora.zOrderMapItems
                        sourceItem: MorvikMapText {
                            text:       _fence.radius.toFixed(1) + qsTr(" m")
                        }
                    }
                }
            }

            Loader {
                active: root.editing && _fence.isCircle
                sourceComponent: Item {
                    ShapeVertexHandle {
                        map:        root.map
                        handleName: "fenceCircleCenter_" + _fence.fenceIndex
                        round:      true
                        color:      "orange"
                        coordinate: _fence.center
                        onMoved:    _fence.fence.circleCenter = coordinate
                        onClicked:  root.mission.currentFenceIndex = _fence.fenceIndex
                    }
                    ShapeVertexHandle {
                        map:        root.map
                        handleName: "fenceCircleRadius_" + _fence.fenceIndex
                        coordinate: _fence.center.isValid ? _fence.center.atDistanceAndAzimuth(_fence.radius, 90) : QtPositioning.coordinate()
                        onMoved:    _fence.fence.circleRadius = Math.max(1, _fence.center.distanceTo(coordinate))
                    }
                }
            }

            MorvikMapObject {
                map: _fence.isCircle ? null : root.map
                component: Component {
                    MapPolygon {
                        objectName:     "fencePolygon_" + _fence.fenceIndex
                        path:           _fence.vertices
                        color:          Qt.rgba(_fence.fenceColor.r, _fence.fenceColor.g, _fence.fenceColor.b, 0.15)
                        border.color:   _fence.fenceColor
                        border.width:   _fence.current ? 3 : 2
                        z:              Vantora.zOrderMapItems - 2
                    }
                }
            }

            Repeater {
                model: root.editing && !_fence.isCircle ? _fence.vertices.length : 0
                delegate: ShapeVertexHandle {
                    map:        root.map
                    handleName: "fenceVertex_" + _fence.fenceIndex + "_" + index
                    color:      "white"
                    coordinate: index < _fence.vertices.length ? _fence.vertices[index] : QtPositioning.coordinate()
                    onMoved:    _fence.polygon.adjustVertex(index, coordinate)
                    onClicked: {
                        root.mission.currentFenceIndex = _fence.fenceIndex
                        _vertexMenu.polygon = _fence.polygon
                        _vertexMenu.vertexIndex = index
                        _vertexMenu.popup()
                    }
                }
            }

            Repeater {
                model: root.editing && !_fence.isCircle ? _fence.vertices.length : 0
                delegate: ShapeVertexHandle {
                    readonly property var _a: index < _fence.vertices.length ? _fence.vertices[index] : QtPositioning.coordinate()
                    readonly property var _b: _fence.vertices.length > 0 ? _fence.vertices[(index + 1) % _fence.vertices.length] : QtPositioning.coordinate()
                    map:        root.map
                    handleName: "fenceSplit_" + _fence.fenceIndex + "_" + index
                    round:      true
                    color:      "#1ca2fb"
                    coordinate: _a.isValid && _b.isValid ? _a.atDistanceAndAzimuth(_a.distanceTo(_b) / 2, _a.azimuthTo(_b)) : QtPositioning.coordinate()
                    onClicked:  _fence.polygon.splitPolygonSegment(index)
                }
            }
        }
    }

    VntMenu {
        id: _vertexMenu
        objectName: "fenceVertexMenu"
        property var polygon:     null
        property int vertexIndex: -1
        VntMenuItem {
            objectName: "fenceRemoveVertex"
            text:       qsTr("Remove vertex")
            enabled:    _vertexMenu.polygon !== null && _vertexMenu.polygon.path.length > 3
            onTriggered: _vertexMenu.polygon.removeVertex(_vertexMenu.vertexIndex)
        }
    }
}
