import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.ScreenTools 1.0

// One draggable point of an editable shape on a map: a small square marker
// and, over it, a drag handle. moved(coordinate) reports each drag step;
// clicked() a click without a drag. A handle with a label (a waypoint's
// number) shows it inside the marker, which stretches to fit it: the
// handle lies over the point's own marker and would hide its label.
Item {
    id: root

    property var    map
    property var    coordinate:     QtPositioning.coordinate()
    property color  color:          "white"
    property string handleName:     ""
    property bool   round:          false
    property string label:          ""

    signal moved(var coordinate)
    signal clicked()

    property var _marker: null
    property var _drag: null
    // The map the marker went on, kept for its removal: bindings may be
    // gone by the time the handle is destroyed.
    property var _markerMap: null
    // Nothing goes on the map before Component.onCompleted: a handle made
    // asynchronously (a Loader's or Instantiator's) sees its map bound
    // before completion, and when its making is cancelled then (the edit
    // ended first) it is destroyed without onDestruction, which would leave
    // its marker and drag handle on the map for good.
    property bool _complete: false

    function _remove() {
        if (_drag) {
            _drag.destroy()
        }
        if (_marker) {
            if (_markerMap) {
                _markerMap.removeMapItem(_marker)
            }
            _marker.destroy()
        }
        _drag = null
        _marker = null
        _markerMap = null
    }

    // The map may be replaced (a map view can make a new one when its map
    // provider changes): the handle moves to the new map.
    function _create() {
        if (_marker && _markerMap === map) {
            return
        }
        _remove()
        if (!map) {
            return
        }
        _markerMap = map
        _marker = _markerComponent.createObject(map)
        map.addMapItem(_marker)
        _drag = _dragComponent.createObject(map, { "itemIndicator": _marker })
    }

    onMapChanged: {
        if (_complete) {
            _create()
        }
    }
    Component.onCompleted: {
        _complete = true
        _create()
    }
    Component.onDestruction: _remove()

    Component {
        id: _markerComponent

        MapQuickItem {
            objectName:     root.handleName !== "" ? root.handleName + "Marker" : ""
            coordinate:     root.coordinate
            visible:        root.coordinate && root.coordinate.isValid
            anchorPoint.x:  sourceItem.width / 2
            anchorPoint.y:  sourceItem.height / 2
            z:              Vantora.zOrderMapItems + 1

            sourceItem: Item {
                height:         ScreenTools.defaultFontPixelHeight * (root.label !== "" ? 1.4 : 1)
                width:          Math.max(height, _label.implicitWidth + height / 2)

                Rectangle {
                    anchors.fill:   parent
                    radius:         root.round ? height / 2 : 2
                    color:          root.color
                    opacity:        0.8
                    border.color:   "black"
                }
                Text {
                    id:                 _label
                    objectName:         root.handleName !== "" ? root.handleName + "Label" : ""
                    anchors.centerIn:   parent
                    visible:            text !== ""
                    text:               root.label
                    color:              "black"
                    font.bold:          true
                    font.pointSize:     ScreenTools.smallFontPointSize
                }
            }
        }
    }

    Component {
        id: _dragComponent

        MissionItemIndicatorDrag {
            objectName:     root.handleName
            mapControl:     root.map
            itemCoordinate: root.coordinate
            visible:        root.coordinate && root.coordinate.isValid
            onItemCoordinateChanged: {
                if (itemCoordinate && itemCoordinate.isValid && root.coordinate
                        && (itemCoordinate.latitude !== root.coordinate.latitude || itemCoordinate.longitude !== root.coordinate.longitude)) {
                    root.moved(itemCoordinate)
                }
            }
            onClicked: root.clicked()
        }
    }
}
