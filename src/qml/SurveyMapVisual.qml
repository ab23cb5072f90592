import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.FlightMap 1.0

// Map visuals of a survey pattern: the survey area, the transect flight
// lines and one index label for the whole pattern, added to the map while
// this item lives.
Item {
    id: root

    property var map:         null
    property var missionItem: null

    signal clicked(int sequenceNumber)

    property var _areaItem:      null
    property var _transectsItem: null
    property var _labelItem:     null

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

    Component {
        id: _labelComponent

        PatternIndexLabel {
            missionItem: root.missionItem
            onClicked:   root.clicked(sequenceNumber)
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
        _labelItem = _labelComponent.createObject(map)
        map.addMapItem(_labelItem)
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
        if (_labelItem) {
            if (map) {
                map.removeMapItem(_labelItem)
            }
            _labelItem.destroy()
            _labelItem = null
        }
    }

    Component.onCompleted:   _addItems()
    Component.onDestruction: _removeItems()
}
