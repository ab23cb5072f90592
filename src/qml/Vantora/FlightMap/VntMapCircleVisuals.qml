import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0

// An editable circle (VntMapCircle) on a map: the circle and, while it is
// interactive, a centre handle that moves it and a handle on its eastern
// edge that sets the radius.
Item {
    id: root

    property var    map
    property var    mapCircle
    property color  borderColor:        "white"
    property color  interiorColor:      "transparent"
    property real   interiorOpacity:    1
    property real   borderWidth:        2
    property string namePrefix:         "circle"

    readonly property bool   _interactive: mapCircle ? mapCircle.interactive : false
    readonly property var    _center:      mapCircle ? mapCircle.center : QtPositioning.coordinate()
    readonly property real   _radius:      mapCircle && mapCircle.radius ? mapCircle.radius.rawValue : 0

    property var _circle: null
    property var _circleMap: null

    function _create() {
        if (map && !_circle) {
            _circleMap = map
            _circle = _circleComponent.createObject(map)
            map.addMapItem(_circle)
        }
    }

    onMapChanged:           _create()
    Component.onCompleted:  _create()
    Component.onDestruction: {
        if (_circle) {
            if (_circleMap) {
                _circleMap.removeMapItem(_circle)
            }
            _circle.destroy()
        }
    }

    Component {
        id: _circleComponent
        MapCircle {
            objectName:     root.namePrefix + "Circle"
            center:         root._center
            radius:         root._radius
            color:          root.interiorColor
            opacity:        root.interiorOpacity
            border.color:   root.borderColor
            border.width:   root.borderWidth
            z:              Vantora.zOrderWaypointLines - 1
        }
    }

    Loader {
        active: root._interactive
        sourceComponent: ShapeVertexHandle {
            map:        root.map
            handleName: root.namePrefix + "Center"
            round:      true
            color:      "orange"
            coordinate: root._center
            onMoved:    root.mapCircle.center = coordinate
        }
    }

    Loader {
        active: root._interactive
        sourceComponent: ShapeVertexHandle {
            map:        root.map
            handleName: root.namePrefix + "Radius"
            coordinate: root._center.isValid ? root._center.atDistanceAndAzimuth(root._radius, 90) : QtPositioning.coordinate()
            onMoved: {
                var radius = root._center.distanceTo(coordinate)
                if (radius > 0.1) {
                    root.mapCircle.radius.rawValue = radius
                }
            }
        }
    }
}
