import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// A plan's mission on a map: every item's own map visual (the component its
// mapVisualQML names, looked up in qrc:/qml/), the flight path with its
// direction arrows and the planned home. With interactive the items and the
// home can be dragged; clicks on an item select it.
//
// A map visual is created with the map as parent and the properties map and
// missionItem (also as object) given at creation; interactive and
// vehicleCurrent are bound where it declares them. It may emit
// clicked(sequenceNumber).
Item {
    id: root

    property var  map
    property var  missionController
    property bool interactive:          false
    // The item the vehicle flies to now is marked: the one whose sequence
    // numbers (its speed items, its own command, its camera items) hold
    // this one (-1: none).
    property int  vehicleCurrentIndex:  -1
    // The fly view shows the vehicle's own home instead.
    property bool showPlannedHome:      true

    signal itemClicked(int sequenceNumber)

    // A plan of more items than this is drawn as a window onto it: map
    // visuals only for the items inside the map's view, at most one per
    // label-sized cell (the first in plan order; the item the vehicle flies
    // to in any case), picked again as the view moves; its path thinned to
    // about a pixel, in line pieces, without direction arrows. A visual per item of a plan of tens of
    // thousands of items would take gigabytes and seconds per frame.
    // (MapItemWindow draws the window.)
    property int detailedPlanItems: _window.detailedItems
    readonly property bool windowed: _visualItems !== null && _visualItems.count > detailedPlanItems + 1

    // Map visuals made so far. A plan's visuals are made a few at a time
    // while the window goes on drawing and taking input (the engine's
    // incubation, in slices of a frame's idle time; in a window, slices of
    // a few milliseconds).
    readonly property int builtVisualCount: _builtVisuals + _window.shownCount
    property int _builtVisuals: 0
    // True once every visual the plan (or, windowed, the view) asks for is made.
    readonly property bool visualsComplete: _visualItems === null
                                            || (windowed ? _window.complete : _builtVisuals === _visualItems.count)
    // Milliseconds of visual making per tick of a window (0: one visual a tick).
    property alias visualSliceMsecs: _window.visualSliceMsecs

    readonly property var  _visualItems:  missionController ? missionController.visualItems : null
    readonly property var  _controllerPathSegments: missionController && missionController.simpleFlightPathSegments !== undefined
                                                    ? missionController.simpleFlightPathSegments : null
    readonly property var  _controllerArrows:       missionController && missionController.directionArrows !== undefined
                                                    ? missionController.directionArrows : null
    readonly property var  _plannedHome:  missionController ? missionController.plannedHomePosition : QtPositioning.coordinate()
    // The mission's takeoff (its first takeoff item) lies within a metre of
    // the planned home. The search stops at that item: a long plan is not
    // walked for it.
    readonly property bool _takeoffAtHome: {
        var items = missionController ? missionController.visualItems : null
        if (!items || !_plannedHome.isValid) {
            return false
        }
        if (items.count > detailedPlanItems + 1) {
            var takeoff = missionController.takeoffMissionItem
            return takeoff ? takeoff.coordinate.isValid && takeoff.coordinate.distanceTo(_plannedHome) < 1 : false
        }
        for (var i = 1; i < items.count; i++) {
            var item = items.get(i)
            if (item.isTakeoffItem) {
                return item.coordinate.isValid && item.coordinate.distanceTo(_plannedHome) < 1
            }
        }
        return false
    }

    // The flight path drawn from the items' own coordinates, where the
    // controller offers no flight-path segments.
    property var _fallbackPath: []

    // A read-only plan hides the labels that would print over one another
    // (a survey flown as hundreds of waypoints, seen from afar): in plan
    // order a label shows when it keeps clear of every label shown before
    // it at the map's scale. Laid out again when the zoom or the plan
    // changes; panning moves all labels alike. The item the vehicle flies
    // to shows in any case.
    readonly property bool declutterLabels: !interactive && !windowed
    property var _labelHidden: ({})

    function _layoutLabels() {
        var hidden = {}
        var items = _visualItems
        if (declutterLabels && map && items && items.count > 1) {
            // Screen pixels per unit of a Mercator world 1 wide, measured
            // on the map itself (its tile size and bearing are its own).
            var centre = map.center
            var east = QtPositioning.coordinate(centre.latitude, centre.longitude + 0.01)
            var p1 = map.fromCoordinate(centre, false)
            var p2 = map.fromCoordinate(east, false)
            var world = Math.sqrt((p2.x - p1.x) * (p2.x - p1.x) + (p2.y - p1.y) * (p2.y - p1.y)) * 360 / 0.01
            if (world > 0 && isFinite(world)) {
                var radius = ScreenTools.defaultFontPixelHeight * 0.7
                var cell = radius * 4
                var grid = {}
                var clashes = function(rect) {
                    for (var gx = Math.floor(rect.l / cell); gx <= Math.floor(rect.r / cell); gx++) {
                        for (var gy = Math.floor(rect.t / cell); gy <= Math.floor(rect.b / cell); gy++) {
                            var list = grid[gx + ":" + gy]
                            for (var k = 0; list && k < list.length; k++) {
                                var o = list[k]
                                if (rect.l < o.r && o.l < rect.r && rect.t < o.b && o.t < rect.b) {
                                    return true
                                }
                            }
                        }
                    }
                    return false
                }
                for (var i = 1; i < items.count; i++) {
                    var item = items.get(i)
                    if (!item || !item.specifiesCoordinate || !item.coordinate.isValid) {
                        continue
                    }
                    // At the map's edge for a pole: its own Mercator y
                    // is infinite, and the grid walk below would not end.
                    var c = item.coordinate
                    var x = (c.longitude + 180) / 360 * world
                    var y = Vantora.mercatorY(c.latitude) * world
                    var label = item.abbreviation !== undefined ? String(item.abbreviation) : ""
                    var side = label.length > 1 ? ScreenTools.defaultFontPixelWidth * (label.length + 1) : 0
                    var rect = { "l": x - radius, "r": x + radius + side, "t": y - radius, "b": y + radius }
                    if (clashes(rect)) {
                        hidden[item.sequenceNumber] = true
                        continue
                    }
                    for (var cx = Math.floor(rect.l / cell); cx <= Math.floor(rect.r / cell); cx++) {
                        for (var cy = Math.floor(rect.t / cell); cy <= Math.floor(rect.b / cell); cy++) {
                            var key = cx + ":" + cy
                            if (!grid[key]) {
                                grid[key] = []
                            }
                            grid[key].push(rect)
                        }
                    }
                }
            }
        }
        _labelHidden = hidden
    }

    Timer {
        id:         _labelLayoutTimer
        objectName: "labelLayoutTimer"
        interval:   150
        onTriggered: root._layoutLabels()
    }
    function _requestLabelLayout() {
        if (declutterLabels || Object.keys(_labelHidden).length > 0) {
            _labelLayoutTimer.restart()
        }
    }
    onDeclutterLabelsChanged: _requestLabelLayout()
    Connections {
        target:                 root.map
        ignoreUnknownSignals:   true
        function onZoomLevelChanged() { root._requestLabelLayout() }
    }

    function _visualUrl(name) {
        if (!name || name === "") {
            return ""
        }
        return name.indexOf(":") >= 0 ? name : "qrc:/qml/" + name
    }

    function _setIfDeclared(object, name, value) {
        if (object && name in object) {
            object[name] = value
        }
    }

    function _createVisual(missionItem) {
        if (!map || !missionItem) {
            return null
        }
        var url = _visualUrl(missionItem.mapVisualQML)
        if (url === "") {
            return null
        }
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.debug("MissionItemMapLayer: no map visual", url, component.errorString())
            component = _patternFallbackComponent
        }
        // Given at creation, so that a visual can build its map items when it
        // completes; a name the visual does not declare is left out.
        var visual = component.createObject(map, { "map": map, "missionItem": missionItem, "object": missionItem })
        if (!visual) {
            return null
        }
        _setIfDeclared(visual, "interactive", Qt.binding(function() { return root.interactive }))
        _setIfDeclared(visual, "vehicleCurrent", Qt.binding(function() {
            return root.vehicleCurrentIndex >= 0 && root.vehicleCurrentIndex >= missionItem.sequenceNumber
                    && root.vehicleCurrentIndex <= missionItem.lastSequenceNumber
        }))
        _setIfDeclared(visual, "labelHidden", Qt.binding(function() {
            return root._labelHidden[missionItem.sequenceNumber] === true
        }))
        if (visual.clicked !== undefined) {
            visual.clicked.connect(root.itemClicked)
        }
        return visual
    }

    function _updateFallbackPath() {
        var path = []
        if (_controllerPathSegments === null && _visualItems) {
            for (var i = 0; i < _visualItems.count; i++) {
                var item = _visualItems.get(i)
                if (!item || !item.specifiesCoordinate || item.isStandaloneCoordinate || !item.coordinate.isValid) {
                    continue
                }
                path.push(item.coordinate)
                if (!item.exitCoordinateSameAsEntry && item.exitCoordinate.isValid) {
                    path.push(item.exitCoordinate)
                }
            }
        }
        _fallbackPath = path
    }

    function _requestFallbackPath() { Qt.callLater(_updateFallbackPath) }

    on_VisualItemsChanged:              { _requestFallbackPath(); _requestLabelLayout(); _window.refresh() }
    on_ControllerPathSegmentsChanged:   _requestFallbackPath()

    Connections {
        target:                 root._visualItems
        ignoreUnknownSignals:   true
        function onCountChanged() {
            root._requestFallbackPath(); root._requestLabelLayout(); _window.refresh()
            if (root._itemVisualsFresh) {
                Qt.callLater(root._remakeItemVisuals)
            }
        }
    }

    // Qt's asynchronous Instantiator loses a change of its list made while
    // it still makes the objects of a list it was just given: a waypoint
    // clicked onto a plan just opened or cleared never got its visual, and
    // every later item took the visual of the one before it. A change in
    // that time has the visuals made again from the list as it is then.
    property bool _itemVisualsFresh: false

    function _remakeItemVisuals() {
        if (!_itemVisualsFresh) {
            return
        }
        _itemVisuals.model = null
        _itemVisuals.model = Qt.binding(function() { return root._itemVisualsModel })
    }

    // A long plan's window: visuals for the items in view, made a few at a
    // time, and the plan's path thinned, in pieces.
    MapItemWindow {
        id:             _window
        map:            root.map
        // The list's count itself, not windowed: this may run before that binding saw a change.
        active:         root._visualItems !== null && root._visualItems.count > root.detailedPlanItems + 1
                        && root.missionController !== null && root.missionController !== undefined
        pathPieceName:  "missionPathPiece"
        pickItems: function(area, columns, rows) {
            return root.missionController.mapWindowItems(area, columns, rows, root.vehicleCurrentIndex)
        }
        pathOf:         function(tolerance) { return root.missionController.mapWindowPath(tolerance) }
        createVisual:   function(entry) { return root._createVisual(entry.item) }
    }

    Connections {
        target:                 root.missionController
        ignoreUnknownSignals:   true
        function onWaypointPathChanged() { _window.request() }
    }
    onVehicleCurrentIndexChanged:   _window.request()

    // Read in one expression: a long plan never reaches the model, not even
    // for the moment between two bindings.
    readonly property var _itemVisualsModel: _visualItems && _visualItems.count <= detailedPlanItems + 1 ? _visualItems : null

    // One holder per item of a plan drawn whole: its map visual, and the
    // path's refresh when the item moves.
    Instantiator {
        id:             _itemVisuals
        model:          root._itemVisualsModel
        asynchronous:   true
        onModelChanged: root._itemVisualsFresh = model !== null && model !== undefined && count < model.count
        onObjectAdded: {
            if (root._itemVisualsFresh && model && count >= model.count) {
                root._itemVisualsFresh = false
            }
        }

        delegate: QtObject {
            property var missionItem: object
            property var visual: null

            property QtObject _moves: Connections {
                target:                 missionItem
                ignoreUnknownSignals:   true
                function onCoordinateChanged()        { root._requestFallbackPath(); root._requestLabelLayout() }
                function onExitCoordinateChanged()    { root._requestFallbackPath() }
                function onSpecifiesCoordinateChanged() { root._requestFallbackPath() }
            }

            Component.onCompleted: {
                visual = root._createVisual(missionItem)
                root._builtVisuals++
            }
            Component.onDestruction: {
                root._builtVisuals--
                if (visual) {
                    visual.destroy()
                }
            }
        }
    }

    // The flight path: the controller's segments, or the items' coordinates.
    MissionLineView {
        id:         _controllerPath
        objectName: "missionPathSegments"
        // Never a list of legs far longer than a plan drawn whole has.
        model:      !root.windowed && root._controllerPathSegments
                    && root._controllerPathSegments.count <= 2 * root.detailedPlanItems ? root._controllerPathSegments : null
    }

    MapPolyline {
        id:             _fallbackPathLine
        objectName:     "missionPath"
        line.width:     3
        line.color:     Vantora.globalPalette.mapMissionTrajectory
        z:              Vantora.zOrderWaypointLines
        path:           root.windowed ? [] : root._fallbackPath
        visible:        !root.windowed && root._controllerPathSegments === null
    }

    // Direction arrows: the controller's chosen legs, or every fallback leg,
    // made a few at a time like the item visuals.
    Instantiator {
        asynchronous: true
        // Not 0: an Instantiator given 0 keeps following the model it had.
        model: root.windowed ? null
                             : root._controllerArrows !== null ? (root._controllerArrows.count <= 2 * root.detailedPlanItems ? root._controllerArrows : null)
                                                               : Math.max(0, root._fallbackPath.length - 1)
        delegate: MapLineArrow {
            fromCoord:      root._controllerArrows !== null ? object.coordinate1 : root._fallbackPath[index]
            toCoord:        root._controllerArrows !== null ? object.coordinate2 : root._fallbackPath[index + 1]
            arrowPosition:  2
            z:              Vantora.zOrderWaypointLines + 1
        }
        onObjectAdded:   root._addMapItem(object)
        onObjectRemoved: root._removeMapItem(object)
    }

    // The planned home, draggable in an editable plan.
    MapQuickItem {
        id:             _homeIndicator
        objectName:     "plannedHomeIndicator"
        coordinate:     root._plannedHome
        visible:        root.showPlannedHome && root._plannedHome.isValid
        anchorPoint.x:  sourceItem.anchorPointX
        // Over a takeoff at the same place the home badge sits above it, so
        // neither label prints over the other.
        anchorPoint.y:  sourceItem.anchorPointY + (root._takeoffAtHome ? sourceItem.height : 0)
        z:              Vantora.zOrderMapItems

        sourceItem: MissionItemIndexLabel {
            label:      qsTr("Home", "Planned home position on the map")
            index:      0
            checked:    root.missionController && root.missionController.currentPlanViewSeqNum === 0 && root.interactive
            onClicked:  root.itemClicked(0)
        }
    }

    property var _homeDrag: null

    function _updateHomeDrag() {
        var wanted = interactive && showPlannedHome && map !== null && map !== undefined && _plannedHome.isValid
        if (wanted && !_homeDrag) {
            _homeDrag = _homeDragComponent.createObject(map)
        } else if (!wanted && _homeDrag) {
            _homeDrag.destroy()
            _homeDrag = null
        }
    }

    onInteractiveChanged:       _updateHomeDrag()
    onShowPlannedHomeChanged:   _updateHomeDrag()
    on_PlannedHomeChanged:      _updateHomeDrag()
    Component.onDestruction: {
        if (_homeDrag) {
            _homeDrag.destroy()
        }
        _removeStaticItems()
    }

    Component {
        id: _homeDragComponent

        MissionItemIndicatorDrag {
            objectName:     "plannedHomeDrag"
            mapControl:     root.map
            itemIndicator:  _homeIndicator
            itemCoordinate: root._plannedHome
            onItemCoordinateChanged: {
                if (root._visualItems && root._visualItems.count > 0 && itemCoordinate.isValid) {
                    root._visualItems.get(0).coordinate = itemCoordinate
                }
            }
        }
    }

    // A pattern whose own map visual is missing: its flight path and a badge.
    Component {
        id: _patternFallbackComponent

        Item {
            id: _fallback
            property var map
            property var missionItem
            signal clicked(int sequenceNumber)

            property var _line: null
            property var _badge: null
            property var _itemsMap: null

            onMissionItemChanged: {
                _itemsMap = map
                if (!_line && map && missionItem && missionItem.flightPathSegments !== undefined) {
                    _line = _segmentsComponent.createObject(map, { "model": missionItem.flightPathSegments })
                    map.addMapItemView(_line)
                }
                if (!_badge && map && missionItem) {
                    _badge = _badgeComponent.createObject(map, { "holder": _fallback })
                    map.addMapItem(_badge)
                }
            }
            Component.onDestruction: {
                if (_line) {
                    if (_itemsMap) {
                        _itemsMap.removeMapItemView(_line)
                    }
                    _line.destroy()
                }
                if (_badge) {
                    if (_itemsMap) {
                        _itemsMap.removeMapItem(_badge)
                    }
                    _badge.destroy()
                }
            }
        }
    }

    Component {
        id: _segmentsComponent
        MissionLineView { }
    }

    Component {
        id: _badgeComponent

        MapQuickItem {
            property var holder
            coordinate:     holder && holder.missionItem ? holder.missionItem.coordinate : QtPositioning.coordinate()
            visible:        coordinate.isValid
            anchorPoint.x:  sourceItem.anchorPointX
            anchorPoint.y:  sourceItem.anchorPointY
            z:              Vantora.zOrderMapItems
            sourceItem: MissionItemIndexLabel {
                label:      holder && holder.missionItem ? holder.missionItem.abbreviation : ""
                index:      holder && holder.missionItem ? holder.missionItem.sequenceNumber : 0
                checked:    holder && holder.missionItem ? holder.missionItem.isCurrentItem : false
                onClicked:  holder.clicked(holder.missionItem.sequenceNumber)
            }
        }
    }

    function _addMapItem(item) {
        if (map && item) {
            map.addMapItem(item)
        }
    }

    function _removeMapItem(item) {
        if (map && item) {
            map.removeMapItem(item)
        }
    }

    // The map these items went on. The map keeps plain pointers to its item
    // views: they leave it before they are deleted.
    property var _staticItemsMap: null

    function _addStaticItems() {
        if (!map || _staticItemsMap === map) {
            return
        }
        _removeStaticItems()
        _staticItemsMap = map
        map.addMapItemView(_controllerPath)
        map.addMapItem(_fallbackPathLine)
        map.addMapItem(_homeIndicator)
    }

    function _removeStaticItems() {
        if (_staticItemsMap) {
            _staticItemsMap.removeMapItemView(_controllerPath)
            _staticItemsMap.removeMapItem(_fallbackPathLine)
            _staticItemsMap.removeMapItem(_homeIndicator)
        }
        _staticItemsMap = null
    }

    onMapChanged:           { _addStaticItems(); _updateHomeDrag(); _requestLabelLayout() }
    Component.onCompleted:  { _addStaticItems(); _updateHomeDrag(); _requestLabelLayout() }
}
