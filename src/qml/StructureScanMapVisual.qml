import QtQuick      2.12
import QtLocation   5.3
import QtPositioning 5.3

import Vantora.FlightMap 1.0

// A structure scan on the map: the structure's outline and the ring flown
// around it, with the pattern's one index label at its entry point.
Item {
    id: root

    // The map to draw on and the StructureScanComplexItem drawn.
    property var map:       null
    property var object:    null

    signal clicked(int sequenceNumber)

    property var _mapItems: []

    Component {
        id: labelComponent
        PatternIndexLabel {
            missionItem: root.object
            onClicked:   root.clicked(sequenceNumber)
        }
    }

    Component {
        id: outlineComponent
        MapPolygon {
            color:          "transparent"
            border.color:   root.object && root.object.structurePolygon.showAltColor ? "red" : "white"
            border.width:   2
            path:           root.object ? root.object.structurePolygon.path : []
        }
    }

    Component {
        id: ringComponent
        MapPolygon {
            color:          "transparent"
            border.color:   "orange"
            border.width:   2
            path:           root.object ? root.object.flightPolygon.path : []
        }
    }

    function _addMapItem(component) {
        var item = component.createObject(root.map)
        root.map.addMapItem(item)
        _mapItems.push(item)
    }

    Component.onCompleted: {
        if (map) {
            _addMapItem(outlineComponent)
            _addMapItem(ringComponent)
            _addMapItem(labelComponent)
        }
    }

    Component.onDestruction: {
        for (var i = 0; i < _mapItems.length; i++) {
            if (map) {
                map.removeMapItem(_mapItems[i])
            }
            _mapItems[i].destroy()
        }
        _mapItems = []
    }
}
