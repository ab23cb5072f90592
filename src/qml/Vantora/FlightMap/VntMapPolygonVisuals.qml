import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0

// An editable polygon (VntMapPolygon) on a map: its area and, while the
// polygon is interactive, a handle per corner to drag it, a "+" handle in the
// middle of each edge that splits the edge, and a centre handle that moves
// the whole polygon. A click on a corner selects it.
Item {
    id: root

    property var    map
    property var    mapPolygon
    property color  borderColor:        "white"
    property color  interiorColor:      "transparent"
    property real   interiorOpacity:    1
    property real   borderWidth:        2
    property string namePrefix:         "polygon"
    // False where another visual draws the area and only the handles are wanted.
    property bool   areaVisible:        true

    readonly property bool _interactive: mapPolygon ? mapPolygon.interactive : false
    readonly property var  _path:        mapPolygon ? mapPolygon.path : []

    property var _area: null
    property var _areaMap: null

    function _create() {
        if (map && !_area) {
            _areaMap = map
            _area = _areaComponent.createObject(map)
            map.addMapItem(_area)
        }
    }

    onMapChanged:           _create()
    Component.onCompleted:  _create()
    Component.onDestruction: {
        if (_area) {
            if (_areaMap) {
                _areaMap.removeMapItem(_area)
            }
            _area.destroy()
        }
    }

    Component {
        id: _areaComponent
        MapPolygon {
            objectName:     root.namePrefix + "Area"
            path:           root._path
            // The interior alone is see-through: an item opacity would fade
            // the border with it.
            color:          Qt.rgba(root.interiorColor.r, root.interiorColor.g, root.interiorColor.b,
                                    root.interiorColor.a * root.interiorOpacity)
            border.color:   root.borderColor
            border.width:   root.borderWidth
            visible:        root.areaVisible
            z:              Vantora.zOrderWaypointLines - 1
        }
    }

    // The path model's entries stay while a vertex moves, so a handle is not
    // made again under the pointer at each step of its drag.
    Instantiator {
        model: root._interactive ? root.mapPolygon.pathModel : null
        delegate: ShapeVertexHandle {
            map:        root.map
            handleName: root.namePrefix + "Vertex_" + index
            coordinate: object.coordinate
            color:      root.mapPolygon && root.mapPolygon.selectedVertex === index ? "yellow" : "white"
            onMoved:    root.mapPolygon.adjustVertex(index, coordinate)
            onClicked:  root.mapPolygon.selectedVertex = index
        }
    }

    Instantiator {
        model: root._interactive ? root.mapPolygon.pathModel : null
        delegate: ShapeVertexHandle {
            readonly property var _from: object.coordinate
            readonly property var _to:   root._path.length > 0 ? root._path[(index + 1) % root._path.length] : undefined
            map:        root.map
            handleName: root.namePrefix + "Split_" + index
            round:      true
            color:      "lightgreen"
            coordinate: _from && _to ? _from.atDistanceAndAzimuth(_from.distanceTo(_to) / 2, _from.azimuthTo(_to)) : QtPositioning.coordinate()
            onClicked:  root.mapPolygon.splitPolygonSegment(index)
        }
    }

    Loader {
        active: root._interactive && root.mapPolygon && root.mapPolygon.centerDrag
        sourceComponent: ShapeVertexHandle {
            map:        root.map
            handleName: root.namePrefix + "Center"
            round:      true
            color:      "orange"
            coordinate: root.mapPolygon.center
            onMoved:    root.mapPolygon.center = coordinate
        }
    }
}
