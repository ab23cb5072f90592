import QtQuick 2.15
import QtLocation 5.15

import Vantora 1.0
import Vantora.ScreenTools 1.0

// A long list of items on a map (a plan of thousands of items, a vendor
// route of thousands of waypoints) drawn as a window onto it: map visuals
// only for the items inside the map's view, at most one per label-sized
// cell (the list's owner picks them, see PlanItemWindow), picked again as the
// view moves; the list's path thinned to about a pixel, in line pieces. A
// visual per item of a list of tens of thousands would take gigabytes and
// seconds per frame.
//
// Visuals are made a few at a time while the window goes on drawing and
// taking input (slices of visualSliceMsecs on a timer); a visual whose item
// leaves the view is destroyed at once (its item may be going away).
Item {
    id: root

    property var  map
    // Windowed drawing on: off, every visual and piece of path goes.
    property bool active: false

    // The longest list a map draws whole, an item visual each: longer lists
    // are drawn through a window.
    property int  detailedItems: 500

    // function(area, columns, rows) -> [{ key, item, ... }]: the items to
    // show inside area (a QGeoRectangle), at most one per cell of the grid.
    // A key names an item's address, which a new item may take over once
    // the old one is gone: a visual is kept only for that very item.
    property var  pickItems: null
    // function(toleranceDegrees) -> [coordinate]: the path thinned to
    // toleranceDegrees (about a pixel); null for no path.
    property var  pathOf: null
    // function(entry) -> object: makes the visual of one picked entry.
    property var  createVisual: null
    // function(visual, entry): a kept visual told its entry again (an index
    // that moved when items were added or removed before it).
    property var  updateVisual: null

    // The size of a cell of the pick's grid, pixels: about a label.
    property real cellSize:      ScreenTools.defaultFontPixelHeight * 2.5
    property color pathColor:    Vantora.globalPalette.mapMissionTrajectory
    property real pathWidth:     3
    property real pathZ:         Vantora.zOrderWaypointLines
    property string pathPieceName: "mapWindowPathPiece"

    // Milliseconds of visual making per tick (0: one visual a tick).
    property int  visualSliceMsecs: 8

    // Visuals shown, and entries still waiting for one.
    readonly property int  shownCount:  _shown
    readonly property int  pendingCount: _pending
    // True once every visual the view asks for is made.
    readonly property bool complete:    _pending === 0 && !_makeTimer.running && !_refreshTimer.running

    // The visuals by their item's key ({ item, visual }), their count, the
    // entries ({ key, item }) still waiting for a visual, the path's pieces.
    property var _visuals:      ({})
    property int _shown:        0
    property var _queue:        []
    property int _pending:      0
    property var _pathPieces:   []
    readonly property int _pieceVertices: 6

    // Picks the items in view again now.
    function refresh() {
        _refreshTimer.stop()
        var wanted = []
        var path = []
        if (active && map && map.width > 0 && map.height > 0 && map.visibleRegion && pickItems) {
            var area = map.visibleRegion.boundingGeoRectangle()
            wanted = pickItems(area, Math.ceil(map.width / cellSize), Math.ceil(map.height / cellSize))
            // The path to a pixel: a line of tens of thousands of vertices costs seconds a frame to draw.
            if (pathOf) {
                path = pathOf(area.width / map.width)
            }
        }
        // Pieces share their end vertices, so the line stays whole.
        var pieces = []
        for (var start = 0; start + 1 < path.length; start += _pieceVertices - 1) {
            pieces.push(path.slice(start, start + _pieceVertices))
        }
        _pathPieces = pieces
        var old = _visuals
        var kept = {}
        var queue = []
        for (var i = 0; i < wanted.length; i++) {
            var entry = wanted[i]
            var shown = old[entry.key]
            if (shown && shown.item === entry.item) {
                kept[entry.key] = shown
                delete old[entry.key]
                if (updateVisual && shown.visual) {
                    updateVisual(shown.visual, entry)
                }
            } else if (!kept[entry.key]) {
                queue.push(entry)
            }
        }
        var dropped = 0
        for (var key in old) {
            if (old[key].visual) {
                old[key].visual.destroy()
            }
            dropped++
        }
        _visuals = kept
        _shown -= dropped
        _queue = queue
        _pending = queue.length
        if (queue.length > 0) {
            _makeTimer.start()
        } else {
            _makeTimer.stop()
        }
    }

    // Picks the items in view again shortly (the view or the list moved);
    // nothing while nothing is shown.
    function request() {
        if (active || _shown > 0 || _pathPieces.length > 0) {
            _refreshTimer.restart()
        }
    }

    onActiveChanged: refresh()
    onMapChanged:    request()
    Connections {
        target:                 root.map
        ignoreUnknownSignals:   true
        function onCenterChanged()    { root.request() }
        function onZoomLevelChanged() { root.request() }
        function onBearingChanged()   { root.request() }
        function onTiltChanged()      { root.request() }
        function onWidthChanged()     { root.request() }
        function onHeightChanged()    { root.request() }
    }

    Timer {
        id:             _refreshTimer
        interval:       100
        onTriggered:    root.refresh()
    }

    // Makes queued visuals for visualSliceMsecs a tick, then lets the window draw.
    Timer {
        id:             _makeTimer
        interval:       16
        repeat:         true
        onTriggered: {
            var started = Date.now()
            var queue = root._queue
            do {
                var entry = queue.shift()
                if (entry.item) {
                    root._visuals[entry.key] = { "item": entry.item, "visual": root.createVisual ? root.createVisual(entry) : null }
                    root._shown++
                }
            } while (queue.length > 0 && Date.now() - started < root.visualSliceMsecs)
            root._pending = queue.length
            if (queue.length === 0) {
                stop()
            }
        }
    }

    // The path, in pieces of a few vertices: one line of thousands of
    // vertices costs the software renderer a second a frame.
    Instantiator {
        model: root._pathPieces
        delegate: MapPolyline {
            objectName:     root.pathPieceName
            line.width:     root.pathWidth
            line.color:     root.pathColor
            z:              root.pathZ
            path:           modelData
        }
        onObjectAdded: {
            if (root.map && object) {
                root.map.addMapItem(object)
            }
        }
        onObjectRemoved: {
            if (root.map && object) {
                root.map.removeMapItem(object)
            }
        }
    }

    Component.onDestruction: {
        for (var key in _visuals) {
            if (_visuals[key].visual) {
                _visuals[key].visual.destroy()
            }
        }
    }
}
