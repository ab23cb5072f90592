import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0

// An editable polyline (VntMapPolyline) on a map: the line and, while it is
// interactive, a handle per vertex to drag it and a "+" handle in the middle
// of each segment that splits it. A click on a vertex selects it.
Item {
    id: root

    property var    map
    property var    mapPolyline
    property color  lineColor:  "white"
    property real   lineWidth:  3
    property string namePrefix: "polyline"
    // False where another visual draws the line and only the handles are wanted.
    property bool   lineVisible: true

    readonly property bool _interactive: mapPolyline ? mapPolyline.interactive : false
    readonly property var  _path:        mapPolyline ? mapPolyline.path : []

    property var _line: null
    property var _lineMap: null

    function _create() {
        if (map && !_line) {
            _lineMap = map
            _line = _lineComponent.createObject(map)
            map.addMapItem(_line)
        }
    }

    onMapChanged:           _create()
    Component.onCompleted:  _create()
    Component.onDestruction: {
        if (_line) {
            if (_lineMap) {
                _lineMap.removeMapItem(_line)
            }
            _line.destroy()
        }
    }

    Component {
        id: _lineComponent
        MapPolyline {
            objectName: root.namePrefix + "Line"
            path:       root._path
            line.color: root.lineColor
            line.width: root.lineWidth
            visible:    root.lineVisible
            z:          Vantora.zOrderWaypointLines - 1
        }
    }

    // The path model's entries stay while a vertex moves, so a handle is not
    // made again under the pointer at each step of its drag.
    Instantiator {
        model: root._interactive ? root.mapPolyline.pathModel : null
        delegate: ShapeVertexHandle {
            map:        root.map
            handleName: root.namePrefix + "Vertex_" + index
            coordinate: object.coordinate
            color:      root.mapPolyline && root.mapPolyline.selectedVertex === index ? "yellow" : "white"
            onMoved:    root.mapPolyline.adjustVertex(index, coordinate)
            onClicked:  root.mapPolyline.selectedVertex = index
        }
    }

    Instantiator {
        model: root._interactive ? root.mapPolyline.pathModel : null
        delegate: ShapeVertexHandle {
            readonly property var _from: object.coordinate
            readonly property var _to:   root._path[index + 1]
            map:        root.map
            handleName: root.namePrefix + "Split_" + index
            round:      true
            color:      "lightgreen"
            coordinate: _from && _to ? _from.atDistanceAndAzimuth(_from.distanceTo(_to) / 2, _from.azimuthTo(_to)) : QtPositioning.coordinate()
            onClicked:  root.mapPolyline.splitSegment(index)
        }
    }
}
