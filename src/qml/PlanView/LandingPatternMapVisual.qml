import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// The map drawing of a landing pattern: the loiter circle around the approach
// point, the approach line from the tangent point to the landing point, and,
// while the landing point is not yet placed, a click catcher over the map
// that places it. The items are added to map on completion and removed when
// this object goes.
Item {
    id: root

    property var    map
    property var    missionItem
    property color  lineColor: "#be781c"

    property var _mapItems: []
    property var _clickCatcherItem: null

    function _addToMap(component) {
        var mapItem = component.createObject(root.map)
        root.map.addMapItem(mapItem)
        _mapItems.push(mapItem)
    }

    Component.onCompleted: {
        if (root.map && root.missionItem) {
            _addToMap(_loiterCircle)
            _addToMap(_approachLine)
            if (!root.missionItem.landingCoordSet) {
                _clickCatcherItem = _clickCatcher.createObject(root.map)
            }
        }
    }

    Component.onDestruction: {
        for (var i = 0; i < _mapItems.length; i++) {
            if (root.map) {
                root.map.removeMapItem(_mapItems[i])
            }
            _mapItems[i].destroy()
        }
        _mapItems = []
        if (_clickCatcherItem) {
            _clickCatcherItem.destroy()
            _clickCatcherItem = null
        }
    }

    Component {
        id: _loiterCircle

        MapCircle {
            visible:        root.missionItem.landingCoordSet && root.missionItem.useLoiterToAlt.value
            center:         root.missionItem.finalApproachCoordinate
            radius:         root.missionItem.loiterRadius.rawValue
            border.color:   root.lineColor
            border.width:   2
            color:          "transparent"
        }
    }

    Component {
        id: _approachLine

        MapPolyline {
            visible:        root.missionItem.landingCoordSet
            line.color:     root.lineColor
            line.width:     3
            path:           root.missionItem.landingCoordSet
                            ? [ root.missionItem.loiterTangentCoordinate, root.missionItem.landingCoordinate ]
                            : []
        }
    }

    Component {
        id: _clickCatcher

        MouseArea {
            anchors.fill: parent
            onClicked: {
                var coordinate = root.map.toCoordinate(Qt.point(mouse.x, mouse.y), false)
                root.missionItem.landingCoordinate = coordinate
                root.missionItem.wizardMode = false
                root._clickCatcherItem = null
                destroy()
            }
        }
    }
}
