import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// Captures a polygon by clicks on the map and adjusts one by dragging its
// corners. The callback object hears polygonCaptureStarted(),
// polygonCaptureFinished(path), polygonAdjustStarted(),
// polygonAdjustVertex(index, coordinate) and polygonAdjustFinished().
Item {
    id: root

    property var  map
    property var  callbackObject
    property bool drawingPolygon:   false
    property bool adjustingPolygon: false
    readonly property bool polygonReady: _currentPolygon ? _currentPolygon.path.length > 2 : false

    // The capture's map items, while capturing.
    property var _helpLabel
    property var _newPolygon
    property var _currentPolygon
    property var _nextPointLine
    property var _mobileSegment
    property var _mobilePoint
    property var _mouseArea
    property var _vertexDragList: []

    readonly property bool _mobile: ScreenTools.isMobile

    function _addItem(component, properties) {
        var item = component.createObject(map, properties === undefined ? {} : properties)
        map.addMapItem(item)
        return item
    }

    function startCapturePolygon() {
        _helpLabel      = _helpLabelComponent.createObject(map)
        _newPolygon     = _addItem(_newPolygonComponent)
        _currentPolygon = _addItem(_currentPolygonComponent)
        _nextPointLine  = _addItem(_nextPointLineComponent)
        _mobileSegment  = _addItem(_mobileSegmentComponent)
        _mobilePoint    = _addItem(_mobilePointComponent)
        _mouseArea      = _mouseAreaComponent.createObject(map)
        drawingPolygon = true
        callbackObject.polygonCaptureStarted()
    }

    function finishCapturePolygon() {
        if (!polygonReady) {
            return false
        }
        var path = _currentPolygon.path
        _cancelCapturePolygon()
        drawingPolygon = false
        callbackObject.polygonCaptureFinished(path)
        return true
    }

    function startAdjustPolygon(vertexCoordinates) {
        adjustingPolygon = true
        _helpLabel = _helpLabel ? _helpLabel : _helpLabelComponent.createObject(map)
        for (var i = 0; i < vertexCoordinates.length; i++) {
            var dragHandle = _vertexDragComponent.createObject(map, { "coordinate": vertexCoordinates[i], "index": i })
            _vertexDragList.push(dragHandle)
            callbackObject.polygonAdjustStarted()
        }
    }

    function finishAdjustPolygon() {
        _cancelAdjustPolygon()
        adjustingPolygon = false
        callbackObject.polygonAdjustFinished()
    }

    function cancelPolygonEdit() {
        _cancelAdjustPolygon()
        _cancelCapturePolygon()
    }

    function _cancelAdjustPolygon() {
        for (var i = 0; i < _vertexDragList.length; i++) {
            _vertexDragList[i].destroy()
        }
        _vertexDragList = []
        adjustingPolygon = false
        if (!drawingPolygon && _helpLabel) {
            _helpLabel.destroy()
            _helpLabel = undefined
        }
    }

    function _cancelCapturePolygon() {
        var items = [ _newPolygon, _currentPolygon, _nextPointLine, _mobileSegment, _mobilePoint ]
        for (var i = 0; i < items.length; i++) {
            if (items[i]) {
                map.removeMapItem(items[i])
                items[i].destroy()
            }
        }
        if (_mouseArea) {
            _mouseArea.destroy()
        }
        if (_helpLabel) {
            _helpLabel.destroy()
        }
        _newPolygon = _currentPolygon = _nextPointLine = _mobileSegment = _mobilePoint = _mouseArea = _helpLabel = undefined
        drawingPolygon = false
    }

    // A left click; false when it was ignored because the last edge would
    // cross an earlier one.
    function _addPoint(coordinate) {
        var path = _newPolygon.path
        if (path.length > 2) {
            var lastPoint = map.fromCoordinate(path[path.length - 1], false)
            var prevPoint = map.fromCoordinate(path[path.length - 2], false)
            for (var i = 0; i < path.length - 3; i++) {
                var a = map.fromCoordinate(path[i], false)
                var b = map.fromCoordinate(path[i + 1], false)
                if (Vantora.linesIntersect(prevPoint, lastPoint, a, b)) {
                    return false
                }
            }
        }
        if (path.length === 0) {
            path.push(coordinate)
        } else if (_mobile) {
            path.push(coordinate)
        } else {
            path[path.length - 1] = coordinate
        }
        _newPolygon.path = path
        _currentPolygon.path = path
        _mobilePoint.visible = _mobile && path.length === 1
        _mobileSegment.visible = _mobile && path.length === 2
        if (_mobile) {
            _mobilePoint.coordinate = path[0]
            _mobileSegment.path = path
        }
        return true
    }

    function _movePoint(coordinate) {
        var path = _newPolygon.path
        if (path.length === 0) {
            return
        }
        if (_mouseArea.justClicked) {
            _mouseArea.justClicked = false
            path.push(coordinate)
        } else {
            path[path.length - 1] = coordinate
        }
        _newPolygon.path = path
        _nextPointLine.path = [ path[path.length - 2 >= 0 ? path.length - 2 : 0], coordinate ]
    }

    readonly property string _rightClickText: !_mobile && polygonReady ? qsTr("- Right Click to end polygon") : ""

    Component {
        id: _helpLabelComponent

        VntMapLabel {
            objectName:             "polygonHelpLabel"
            map:                    root.map
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            anchors.top:            parent ? parent.top : undefined
            width:                  parent ? parent.width : 0
            horizontalAlignment:    Text.AlignHCenter
            wrapMode:               Text.WordWrap
            z:                      Vantora.zOrderMapItems + 1
            visible:                root.drawingPolygon || root.adjustingPolygon
            text: {
                if (root.adjustingPolygon) {
                    return qsTr("Adjust polygon by dragging corners")
                }
                if (root.drawingPolygon) {
                    return root._rightClickText !== "" ? qsTr("Click to add point") + " " + root._rightClickText
                                                       : qsTr("Click to add point")
                }
                return qsTr("Click to add point %1").arg(root._rightClickText)
            }
        }
    }

    Component {
        id: _newPolygonComponent
        MapPolygon {
            color:      "blue"
            opacity:    0.5
            visible:    path.length > 2
            path:       []
        }
    }

    Component {
        id: _currentPolygonComponent
        MapPolygon {
            color:      "green"
            opacity:    0.5
            visible:    root.polygonReady
            path:       []
        }
    }

    Component {
        id: _nextPointLineComponent
        MapPolyline {
            line.color: "green"
            line.width: 3
            path:       []
        }
    }

    Component {
        id: _mobileSegmentComponent
        MapPolyline {
            line.color: "green"
            line.width: 3
            visible:    false
            path:       []
        }
    }

    Component {
        id: _mobilePointComponent
        MapQuickItem {
            anchorPoint.x:  sourceItem.width / 2
            anchorPoint.y:  sourceItem.height / 2
            visible:        false
            coordinate:     QtPositioning.coordinate()
            sourceItem: Rectangle {
                width:  ScreenTools.defaultFontPixelHeight
                height: width
                color:  "green"
            }
        }
    }

    Component {
        id: _mouseAreaComponent

        MouseArea {
            objectName:         "polygonCaptureArea"
            anchors.fill:       parent
            acceptedButtons:    Qt.LeftButton | Qt.RightButton
            hoverEnabled:       true
            z:                  Vantora.zOrderMapItems + 1

            property bool justClicked: false

            onClicked: {
                if (mouse.button === Qt.LeftButton) {
                    justClicked = true
                    root._addPoint(root.map.toCoordinate(Qt.point(mouse.x, mouse.y), false))
                } else if (mouse.button === Qt.RightButton && root.polygonReady) {
                    root.finishCapturePolygon()
                }
            }

            onPositionChanged: {
                if (!root._mobile && root._newPolygon && root._newPolygon.path.length > 0) {
                    root._movePoint(root.map.toCoordinate(Qt.point(mouse.x, mouse.y), false))
                }
            }
        }
    }

    Component {
        id: _vertexDragComponent

        Rectangle {
            id:         _vertex
            width:      ScreenTools.defaultFontPixelWidth * 2 + (ScreenTools.isMobile ? ScreenTools.defaultFontPixelWidth : 0)
            height:     width
            color:      "red"
            z:          Vantora.zOrderMapItems + 1

            property var coordinate
            property int index

            readonly property real _half: width / 2

            function _place() {
                if (!_dragArea.drag.active && root.map) {
                    var point = root.map.fromCoordinate(coordinate, false)
                    x = point.x - _half
                    y = point.y - _half
                }
            }

            Component.onCompleted: _place()

            Connections {
                target: root.map
                function onCenterChanged()    { _vertex._place() }
                function onZoomLevelChanged() { _vertex._place() }
            }

            onXChanged: _report()
            onYChanged: _report()

            function _report() {
                if (_dragArea.drag.active) {
                    coordinate = root.map.toCoordinate(Qt.point(x + _half, y + _half), false)
                    root.callbackObject.polygonAdjustVertex(index, coordinate)
                }
            }

            MouseArea {
                id:             _dragArea
                anchors.fill:   parent
                drag.target:    parent
                drag.minimumX:  0
                drag.minimumY:  0
                drag.maximumX:  root.map ? root.map.width - parent.width : 0
                drag.maximumY:  root.map ? root.map.height - parent.height : 0
                preventStealing: true
            }
        }
    }
}
