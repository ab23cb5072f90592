import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0

// Map visuals of a survey pattern: the survey area and the transect flight
// lines, added to the map while this item lives.
Item {
    id: root

    property var map:         null
    property var missionItem: null

    property var _areaItem:      null
    property var _transectsItem: null

    Component {
        id: _areaComponent

        MapPolygon {
            color:        missionItem && missionItem.surveyAreaPolygon.showAltColor ? "red" : "green"
            opacity:      0.3
            border.color: "white"
            border.width: 1
            path:         missionItem ? missionItem.surveyAreaPolygon.path : []
        }
    }

    Component {
        id: _transectsComponent

        MapPolyline {
            line.color: "white"
            line.width: 2
            path:       missionItem ? missionItem.visualTransectPoints : []
        }
    }

    function _addItems() {
        if (!map) {
            return
        }
        _areaItem = _areaComponent.createObject(map)
        map.addMapItem(_areaItem)
        _transectsItem = _transectsComponent.createObject(map)
        map.addMapItem(_transectsItem)
    }

    function _removeItems() {
        if (_areaItem) {
            if (map) {
                map.removeMapItem(_areaItem)
            }
            _areaItem.destroy()
            _areaItem = null
        }
        if (_transectsItem) {
            if (map) {
                map.removeMapItem(_transectsItem)
            }
            _transectsItem.destroy()
            _transectsItem = null
        }
    }

    Component.onCompleted:   _addItems()
    Component.onDestruction: _removeItems()
}
