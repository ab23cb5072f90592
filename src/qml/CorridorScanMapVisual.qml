import QtQuick      2.12
import QtLocation   5.3
import QtPositioning 5.3

import Vantora.FlightMap 1.0

// A corridor scan on the map: the centre line, the strip around it, the
// passes flown and one index label for the whole pattern.
Item {
    id: root

    // The map to draw on and the CorridorScanComplexItem drawn.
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
        id: centreLineComponent
        MapPolyline {
            line.color:     "white"
            line.width:     2
            path:           root.object ? root.object.corridorPolyline.path : []
        }
    }

    Component {
        id: stripComponent
        MapPolygon {
            color:          "transparent"
            border.color:   root.object && root.object.surveyAreaPolygon.showAltColor ? "red" : "white"
            border.width:   1
            path:           root.object ? root.object.surveyAreaPolygon.path : []
        }
    }

    Component {
        id: passesComponent
        MapPolyline {
            line.color:     "orange"
            line.width:     2
            path:           root.object ? root.object.visualTransectPoints : []
        }
    }

    function _addMapItem(component) {
        var item = component.createObject(root.map)
        root.map.addMapItem(item)
        _mapItems.push(item)
    }

    Component.onCompleted: {
        if (map) {
            _addMapItem(stripComponent)
            _addMapItem(centreLineComponent)
            _addMapItem(passesComponent)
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
