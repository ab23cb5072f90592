import QtQuick      2.12
import QtLocation   5.3
import QtPositioning 5.3

// A structure scan on the map: the structure's outline and the ring flown
// around it, with the entry point.
Item {
    id: root

    // The map to draw on and the StructureScanComplexItem drawn.
    property var map:       null
    property var object:    null

    property var _mapItems: []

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

    Component {
        id: entryComponent
        MapQuickItem {
            anchorPoint.x:  sourceItem.width / 2
            anchorPoint.y:  sourceItem.height / 2
            coordinate:     root.object ? root.object.coordinate : QtPositioning.coordinate()
            visible:        root.object !== null && root.object.coordinate.isValid
            sourceItem: Rectangle {
                width:      14
                height:     14
                radius:     7
                color:      "orange"
            }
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
            _addMapItem(entryComponent)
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
