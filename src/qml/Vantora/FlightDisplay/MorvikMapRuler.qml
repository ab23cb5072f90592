import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FlightMap 1.0
import Vantora.ScreenTools 1.0

// A distance ruler on the map: two draggable ends, the line between them and
// a box with the distance, the azimuth and a button that deletes the ruler.
// Its creator sets the ends and the map (its parent).
Item {
    id: root
    objectName: "mapRuler"

    property var _coord1: QtPositioning.coordinate()
    property var _coord2: QtPositioning.coordinate()
    property var map:     parent

    signal destroySignal()

    property var _items: []

    readonly property bool _valid:    _handle1 && _handle2 && _handle1.coordinate.isValid && _handle2.coordinate.isValid
    readonly property real distance:  _valid ? _handle1.coordinate.distanceTo(_handle2.coordinate) : 0
    readonly property real azimuth:   _valid ? _handle1.coordinate.azimuthTo(_handle2.coordinate) : 0
    readonly property string distanceText: InstrumentText.rulerDistanceText(distance)
    readonly property string azimuthText:  InstrumentText.rulerAzimuthText(azimuth)

    property var _handle1
    property var _handle2

    function _add(component, properties) {
        var item = component.createObject(map, properties)
        map.addMapItem(item)
        _items.push(item)
        return item
    }

    Component.onCompleted: {
        if (!map || !map.addMapItem) {
            console.warn("MorvikMapRuler needs a map")
            return
        }
        _handle1 = _add(_handleComponent, { "coordinate": _coord1 })
        _handle2 = _add(_handleComponent, { "coordinate": _coord2 })
        _add(_lineComponent, {})
        _add(_labelComponent, {})
    }

    Component.onDestruction: {
        for (var i = _items.length - 1; i >= 0; i--) {
            if (map && map.removeMapItem) {
                map.removeMapItem(_items[i])
            }
            _items[i].destroy()
        }
        _items = []
    }

    // How far below the middle of the ruler the box is drawn, px. A pin
    // stands above its end: on a short ruler (or one seen from far) a box
    // in the middle lies under the pins, which hide its text. It then goes
    // down until its top lies a margin below the lower end, where no pin
    // reaches.
    function _labelDrop(boxWidth, boxHeight, midpoint) {
        if (!_valid || !map || !midpoint.isValid) {
            return 0
        }
        // The map's view: the ends move on the screen when it changes.
        var view = [map.zoomLevel, map.center, map.bearing, map.tilt, map.width, map.height]
        var p1 = map.fromCoordinate(_handle1.coordinate, false)
        var p2 = map.fromCoordinate(_handle2.coordinate, false)
        var mid = map.fromCoordinate(midpoint, false)
        if (isNaN(p1.x) || isNaN(p2.x) || isNaN(mid.x)) {
            return 0
        }
        var box = Qt.rect(mid.x - boxWidth / 2, mid.y - boxHeight / 2, boxWidth, boxHeight)
        function underPin(handle, end) {
            var pin = handle.sourceItem
            return end.x + pin.width / 2 > box.x && end.x - pin.width / 2 < box.x + box.width
                    && end.y > box.y && end.y - pin.height < box.y + box.height
        }
        if (!underPin(_handle1, p1) && !underPin(_handle2, p2)) {
            return 0
        }
        return Math.max(p1.y, p2.y) + ScreenTools.defaultFontPixelHeight / 4 - box.y
    }

    function _delete() {
        destroySignal()
        root.destroy()
    }

    Component {
        id: _handleComponent

        MapQuickItem {
            objectName:     "rulerHandle"
            anchorPoint.x:  sourceItem.width / 2
            anchorPoint.y:  sourceItem.height
            z:              Vantora.zOrderTopMost + 1

            sourceItem: VntColoredImage {
                width:              ScreenTools.defaultFontPixelHeight * (ScreenTools.isMobile ? 2.5 : 3)
                height:             width
                source:             "qrc:/res/waypoint.svg"
                sourceSize.height:  height
                color:              "orange"
            }

            MouseArea {
                anchors.fill:   parent
                drag.target:    parent
                cursorShape:    pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                preventStealing: true
                onPressed:      mouse.accepted = true
                onReleased:     mouse.accepted = true
                onClicked:      mouse.accepted = true
            }
        }
    }

    Component {
        id: _lineComponent

        MapPolyline {
            objectName: "rulerLine"
            line.color: "white"
            line.width: 2
            opacity:    1
            z:          Vantora.zOrderMapItems + 1
            path:       root._valid ? [ root._handle1.coordinate, root._handle2.coordinate ] : []
        }
    }

    Component {
        id: _labelComponent

        MapQuickItem {
            objectName:     "rulerLabel"
            anchorPoint.x:  sourceItem.width / 2
            // Centred on the middle of the ruler, or below it, clear of the pins.
            anchorPoint.y:  sourceItem.height / 2 - root._labelDrop(sourceItem.width, sourceItem.height, coordinate)
            z:              Vantora.zOrderMapItems + 2
            coordinate:     root._valid ? root._handle1.coordinate.atDistanceAndAzimuth(root.distance / 2, root.azimuth)
                                        : QtPositioning.coordinate()

            sourceItem: Rectangle {
                objectName: "rulerBox"
                width:  _labelColumn.width * 1.2
                height: _labelColumn.height * 1.2
                radius: 10
                color:  "white"

                // A click or a wheel turn on the box (but its button) stays
                // with it: the map below would add a waypoint or pick a point
                // there, or zoom.
                MouseArea {
                    anchors.fill:   parent
                    onWheel:        wheel.accepted = true
                }

                Column {
                    id:                 _labelColumn
                    anchors.centerIn:   parent

                    VntLabel {
                        id:             _distanceLabel
                        objectName:     "rulerDistance"
                        text:           root.distanceText
                        color:          "black"
                        font.bold:      true
                        font.family:    ScreenTools.demiboldFontFamily
                        font.pointSize: ScreenTools.defaultFontPointSize
                    }
                    VntLabel {
                        objectName:     "rulerAzimuth"
                        text:           root.azimuthText
                        color:          "black"
                        font.bold:      true
                        font.family:    ScreenTools.demiboldFontFamily
                        font.pointSize: ScreenTools.defaultFontPointSize
                    }
                    MorvikButton2 {
                        objectName:         "rulerDelete"
                        width:              _distanceLabel.width
                        height:             _distanceLabel.height * 1.5
                        _text:              qsTr("Delete")
                        _backgroundColor:   "black"
                        // The face is black: black text would not show on it.
                        _color:             "white"
                        onClickedSignal:    root._delete()
                    }
                }
            }
        }
    }
}
