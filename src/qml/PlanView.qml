import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controllers 1.0
import Vantora.Controls 1.0
import Vantora.FlightDisplay 1.0
import Vantora.FlightMap 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The plan view: the plan tool bar, the map with the plan on it and the
// editing panel. The panel edits one layer at a time: the mission (item list
// with the selected item's editor), the geofence or the rally points; a
// click on the map adds to the layer being edited (a waypoint after the
// selected item, or a rally point). Its map position is not stored; it opens
// where the fly view's map is.
Item {
    id:         planView
    objectName: "planView"

    readonly property var flightMap:            _flightMap
    readonly property var planMasterController: _planMasterController
    readonly property var missionController:    _planMasterController.missionController
    readonly property var geoFenceController:   _planMasterController.geoFenceController
    readonly property var rallyPointController: _planMasterController.rallyPointController
    readonly property var demDataController:    _demDataController

    readonly property int layerMission: 0
    readonly property int layerFence:   1
    readonly property int layerRally:   2
    property int editingLayer: layerMission

    // The shape of the selected pattern, edited on the map: a corridor's
    // centre line, or a structure's or survey's polygon.
    readonly property var _currentItem:     missionController.currentPlanViewItem
    readonly property var _patternPolyline: _currentItem && _currentItem.corridorPolyline !== undefined ? _currentItem.corridorPolyline : null
    readonly property var _patternPolygon:  _patternPolyline !== null || !_currentItem ? null
                                            : (_currentItem.structurePolygon !== undefined ? _currentItem.structurePolygon
                                                                                           : (_currentItem.surveyAreaPolygon !== undefined ? _currentItem.surveyAreaPolygon : null))
    readonly property var _patternShape:    editingLayer === layerMission ? (_patternPolyline !== null ? _patternPolyline : _patternPolygon) : null
    property var _interactiveShape: null

    on_PatternShapeChanged: {
        if (_polygonTracer.drawingPolygon) {
            _polygonTracer.cancelPolygonEdit()
        }
        if (_interactiveShape && _interactiveShape !== _patternShape) {
            _interactiveShape.interactive = false
        }
        _interactiveShape = _patternShape
        if (_patternShape) {
            _patternShape.interactive = true
        }
    }

    // A square (or a line across) in the middle of the visible map.
    function setBasicPatternShape() {
        if (!_map || !_patternShape) {
            return
        }
        var cx = _map.width / 2
        var cy = _map.height / 2
        var d = Math.min(_map.width, _map.height) / 4
        _patternShape.clear()
        if (_patternShape === _patternPolyline) {
            _patternShape.appendVertex(_map.toCoordinate(Qt.point(cx - d, cy), false))
            _patternShape.appendVertex(_map.toCoordinate(Qt.point(cx + d, cy), false))
        } else {
            _patternShape.appendVertex(_map.toCoordinate(Qt.point(cx - d, cy - d), false))
            _patternShape.appendVertex(_map.toCoordinate(Qt.point(cx + d, cy - d), false))
            _patternShape.appendVertex(_map.toCoordinate(Qt.point(cx + d, cy + d), false))
            _patternShape.appendVertex(_map.toCoordinate(Qt.point(cx - d, cy + d), false))
        }
        _patternShapeDone()
    }

    function _patternShapeDone() {
        if (_currentItem && _currentItem.wizardMode) {
            _currentItem.wizardMode = false
        }
    }

    // The polygon tracer's calls.
    function polygonCaptureStarted() { }
    function polygonCaptureFinished(path) {
        if (!_patternPolygon) {
            return
        }
        _patternPolygon.clear()
        for (var i = 0; i < path.length; i++) {
            _patternPolygon.appendVertex(path[i])
        }
        _patternShapeDone()
    }
    function polygonAdjustStarted() { }
    function polygonAdjustVertex(index, coordinate) { }
    function polygonAdjustFinished() { }

    readonly property var  _map:            _flightMap.map
    readonly property var  _visualItems:    missionController.visualItems
    readonly property real _margin:         ScreenTools.defaultFontPixelWidth * 0.75
    readonly property real _panelWidth:     Math.min(ScreenTools.defaultFontPixelWidth * 44, width * 0.4)

    VntPalette { id: _vntPal }

    // The elevation model laid over the plan map (display only: no height
    // query reads it).
    DemDataController {
        id:         _demDataController
        objectName: "demDataController"
    }

    PlanMasterController {
        id:         _planMasterController
        objectName: "planMasterController"
        flyView:    false
        Component.onCompleted: start()
    }

    // What a click on the map does in the mission: it places a takeoff
    // that waits for its launch position; in a plan that must begin with a
    // takeoff it adds the takeoff there; otherwise it adds a waypoint after
    // the selected item. The new item is selected.
    function addWaypointAt(coordinate) {
        var current = missionController.currentPlanViewItem
        if (current && current.isTakeoffItem && current.wizardMode) {
            _placeTakeoff(current, coordinate)
            return current
        }
        if (missionController.onlyInsertTakeoffValid) {
            // Without a planned home the click is where the flight starts.
            var hadHome = missionController.plannedHomePosition.isValid
            var takeoff = missionController.insertTakeoffItem(coordinate, _insertIndex(), true)
            if (takeoff && (takeoff.wizardMode || !hadHome)) {
                _placeTakeoff(takeoff, coordinate)
            }
            return takeoff
        }
        return missionController.insertSimpleMissionItem(coordinate, _insertIndex(), true)
    }

    // The launch position of a takeoff still being laid out; the takeoff
    // point follows it (the item places it apart for fixed wings).
    function _placeTakeoff(takeoff, coordinate) {
        if (takeoff.launchCoordinate !== undefined) {
            takeoff.launchCoordinate = coordinate
        }
        if (!takeoff.coordinate.isValid || (takeoff.launchTakeoffAtSameLocation === true)) {
            takeoff.coordinate = coordinate
        }
        takeoff.wizardMode = false
    }

    // The index after the selected item, where new items go.
    function _insertIndex() {
        return missionController.currentPlanViewVIIndex >= 0 ? missionController.currentPlanViewVIIndex + 1 : -1
    }

    function insertPattern(name) {
        var center = _map ? _map.center : QtPositioning.coordinate()
        return missionController.insertComplexMissionItem(name, center, _insertIndex(), true)
    }

    readonly property var _activeVehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null

    // The plan's own coordinates: its items, the planned home, the fence and
    // the rally points (not the vehicles or other map furniture); where the
    // map draws them, a pole at the map's edge.
    function _planCoordinates() {
        var coordinates = []
        function add(c) {
            var onMap = c ? Vantora.mapClamped(c) : null
            if (onMap && onMap.isValid) {
                coordinates.push(onMap)
            }
        }
        for (var i = 1; i < _visualItems.count; i++) {
            var item = _visualItems.get(i)
            if (item.specifiesCoordinate) {
                add(item.coordinate)
                add(item.exitCoordinate)
            }
            var shape = item.surveyAreaPolygon !== undefined ? item.surveyAreaPolygon
                      : (item.structurePolygon !== undefined ? item.structurePolygon
                      : (item.corridorPolyline !== undefined ? item.corridorPolyline : null))
            if (shape) {
                var path = shape.path
                for (var j = 0; j < path.length; j++) {
                    add(path[j])
                }
            }
        }
        if (coordinates.length > 0) {
            add(missionController.plannedHomePosition)
        }
        for (var p = 0; p < geoFenceController.polygons.count; p++) {
            var polygonPath = geoFenceController.polygons.get(p).path
            for (var k = 0; k < polygonPath.length; k++) {
                add(polygonPath[k])
            }
        }
        for (var c = 0; c < geoFenceController.circles.count; c++) {
            add(geoFenceController.circles.get(c).center)
        }
        for (var r = 0; r < rallyPointController.points.count; r++) {
            add(rallyPointController.points.get(r).coordinate)
        }
        return coordinates
    }

    // "Center": the whole plan in view. An empty plan centres on the
    // vehicle, else on the planned home, else leaves the map where it is.
    function fitToPlan() {
        if (!_map) {
            return
        }
        var coordinates = _planCoordinates()
        if (coordinates.length === 0) {
            if (_activeVehicle && _activeVehicle.coordinate.isValid) {
                _flightMap.centerOnVehicle(_activeVehicle.coordinate)
            } else if (missionController.plannedHomePosition.isValid) {
                _flightMap.centerOnVehicle(missionController.plannedHomePosition)
            }
            return
        }
        var north = -90, south = 90, east = -180, west = 180
        for (var i = 0; i < coordinates.length; i++) {
            north = Math.max(north, coordinates[i].latitude)
            south = Math.min(south, coordinates[i].latitude)
            east = Math.max(east, coordinates[i].longitude)
            west = Math.min(west, coordinates[i].longitude)
        }
        var center = QtPositioning.coordinate((north + south) / 2, (east + west) / 2)
        if (north - south < 1e-6 && east - west < 1e-6) {
            _map.center = center
            _map.zoomLevel = Math.max(_map.zoomLevel, 17)
            return
        }
        // Fit the box into the part of the map the panels leave free.
        var freeWidth = Math.max(1, _map.width - _flightMap.rightInset - _insertTools.width - _margin * 4)
        var freeHeight = Math.max(1, _map.height - _flightMap.bottomInset - _margin * 4)
        var zoom = _map.maximumZoomLevel
        for (; zoom > _map.minimumZoomLevel; zoom -= 0.25) {
            _map.zoomLevel = zoom
            _map.center = center
            var topLeft = _map.fromCoordinate(QtPositioning.coordinate(north, west), false)
            var bottomRight = _map.fromCoordinate(QtPositioning.coordinate(south, east), false)
            if (Math.abs(bottomRight.x - topLeft.x) <= freeWidth && Math.abs(bottomRight.y - topLeft.y) <= freeHeight) {
                break
            }
        }
        _map.zoomLevel = Math.min(zoom, 20)
        // The free part's centre, not the map's, shows the plan's centre.
        var shiftX = (_flightMap.rightInset - _insertTools.width) / 2
        var shiftY = _flightMap.bottomInset / 2
        var mapCenterPoint = _map.fromCoordinate(center, false)
        _map.center = _map.toCoordinate(Qt.point(mapCenterPoint.x + shiftX, mapCenterPoint.y + shiftY), false)
    }

    function _fitToPlan() {
        fitToPlan()
    }

    PlanToolBar {
        id:                     _toolbar
        objectName:             "planToolBar"
        anchors.left:           parent.left
        anchors.right:          parent.right
        anchors.top:            parent.top
        height:                 ScreenTools.toolbarHeight
        planMasterController:   _planMasterController
        map:                    planView._map
        z:                      Vantora.zOrderWidgets
    }

    FlightMap {
        id:             _flightMap
        anchors.left:   parent.left
        anchors.right:  parent.right
        anchors.top:    _toolbar.bottom
        anchors.bottom: parent.bottom
        rightInset:     planView._panelWidth + planView._margin * 2
        bottomInset:    _terrainPanel.visible ? _terrainPanel.height + planView._margin * 2 : 0

        // Opens where the fly view's map is, then stays where the plan is
        // edited, whatever the fly view's map does meanwhile.
        Component.onCompleted: {
            center = Vantora.flightMapPosition
            zoomLevel = Vantora.flightMapZoom
        }
    }

    // Centres once on the vehicle when it connects while the plan is empty.
    property bool _centeredOnVehicle: false
    on_ActiveVehicleChanged: {
        _centeredOnVehicle = false
        _centerOnNewVehicle()
    }
    function _centerOnNewVehicle() {
        if (!_centeredOnVehicle && _activeVehicle && _activeVehicle.coordinate.isValid) {
            _centeredOnVehicle = true
            if (_planCoordinates().length === 0) {
                _flightMap.centerOnVehicle(_activeVehicle.coordinate)
            }
        }
    }
    Connections {
        target:                 planView._activeVehicle
        ignoreUnknownSignals:   true
        function onCoordinateChanged() { planView._centerOnNewVehicle() }
    }

    // The vehicles and the active vehicle's home, drawn as in the fly view.
    Instantiator {
        id:     _vehicleItems
        model:  Vantora.multiVehicleManager ? Vantora.multiVehicleManager.vehicles : null

        delegate: VehicleMapItem {
            objectName: "planVehicleMapItem_" + object.id
            vehicle:    object
            active:     object === planView._activeVehicle
        }

        onObjectAdded: {
            if (planView._map) {
                planView._map.addMapItem(object)
            }
        }
        onObjectRemoved: {
            if (planView._map) {
                planView._map.removeMapItem(object)
            }
        }
    }

    MapQuickItem {
        id:             _vehicleHomeItem
        objectName:     "planVehicleHomeItem"
        coordinate:     planView._activeVehicle ? planView._activeVehicle.homePosition : QtPositioning.coordinate()
        visible:        planView._activeVehicle !== null && coordinate.isValid
        anchorPoint.x:  _vehicleHomeDot.width / 2
        anchorPoint.y:  _vehicleHomeDot.height / 2
        z:              Vantora.zOrderMapItems - 1

        // A ring around the spot, so the planned home's label drawn on the
        // same place stays readable.
        sourceItem: Rectangle {
            id:             _vehicleHomeDot
            width:          ScreenTools.defaultFontPixelHeight * 2.2
            height:         width
            radius:         width / 2
            color:          "transparent"
            border.color:   _vntPal.colorGreen
            border.width:   3
        }
    }

    function _addVehicleItems() {
        if (!_map) {
            return
        }
        for (var i = 0; i < _vehicleItems.count; i++) {
            _map.addMapItem(_vehicleItems.objectAt(i))
        }
        _map.addMapItem(_vehicleHomeItem)
    }

    Component.onCompleted: _addVehicleItems()
    Connections {
        target: _flightMap
        function onMapChanged() { planView._addVehicleItems() }
    }

    // Clicks on the map itself (not on its items): placed inside the map so
    // that panning still works.
    MouseArea {
        id:                 _mapClickArea
        objectName:         "planMapClickArea"
        parent:             planView._map ? planView._map : planView
        anchors.fill:       parent
        z:                  1
        enabled:            planView._map !== null && planView._map !== undefined
        acceptedButtons:    Qt.LeftButton
        onClicked: {
            if (!planView._map) {
                return
            }
            var coordinate = planView._map.toCoordinate(Qt.point(mouse.x, mouse.y), false)
            if (!coordinate.isValid) {
                return
            }
            coordinate.altitude = 0
            if (planView.editingLayer === planView.layerMission) {
                planView.addWaypointAt(coordinate)
            } else if (planView.editingLayer === planView.layerRally) {
                planView.rallyPointController.addPoint(coordinate)
            }
        }
    }

    // The plan on the map, once the map exists; made again for a new map
    // (the map is replaced when its provider is unavailable).
    Loader {
        id:         _mapLayers
        active:     planView._map !== null && planView._map !== undefined
        Connections {
            target: _flightMap
            function onMapChanged() {
                _mapLayers.active = false
                _mapLayers.active = Qt.binding(function() { return planView._map !== null && planView._map !== undefined })
            }
        }
        sourceComponent: Item {
            PlanDemPolygon {
                map:            planView._map
                demController:  _demDataController
                shown:          _demTools.demVisible
            }

            MissionItemMapLayer {
                objectName:         "planMissionLayer"
                map:                planView._map
                missionController:  planView.missionController
                interactive:        planView.editingLayer === planView.layerMission
                // While the plan is the vehicle's mission (read from it or
                // sent to it, unchanged since), the item it flies to.
                vehicleCurrentIndex: planView.missionController ? planView.missionController.currentMissionIndex : -1
                onItemClicked: {
                    planView.editingLayer = planView.layerMission
                    planView.missionController.setCurrentPlanViewSeqNum(sequenceNumber, false)
                }
            }

            // The selected pattern's shape handles (the pattern draws the shape).
            VntMapPolygonVisuals {
                map:            planView._map
                mapPolygon:     planView._patternShape === planView._patternPolygon ? planView._patternPolygon : null
                namePrefix:     "patternPolygon"
                areaVisible:    false
            }
            VntMapPolylineVisuals {
                map:            planView._map
                mapPolyline:    planView._patternShape === planView._patternPolyline ? planView._patternPolyline : null
                namePrefix:     "patternPolyline"
                lineVisible:    false
            }

            Instantiator {
                model: planView.geoFenceController.polygons
                delegate: VntMapPolygonVisuals {
                    map:                planView._map
                    mapPolygon:         object
                    namePrefix:         "fencePolygon" + index
                    borderColor:        object.inclusion ? _vntPal.colorGreen : _vntPal.colorOrange
                    interiorColor:      object.inclusion ? _vntPal.colorGreen : _vntPal.colorOrange
                    interiorOpacity:    0.2
                }
            }

            Instantiator {
                model: planView.geoFenceController.circles
                delegate: VntMapCircleVisuals {
                    map:                planView._map
                    mapCircle:          object
                    namePrefix:         "fenceCircle" + index
                    borderColor:        object.inclusion ? _vntPal.colorGreen : _vntPal.colorOrange
                    interiorColor:      object.inclusion ? _vntPal.colorGreen : _vntPal.colorOrange
                    interiorOpacity:    0.2
                }
            }

            // The breach return point, draggable while the fence is edited.
            ShapeVertexHandle {
                map:        planView._map
                handleName: "breachReturnDrag"
                round:      true
                color:      _vntPal.colorOrange
                visible:    planView.geoFenceController.breachReturnPoint.isValid
                coordinate: planView.geoFenceController.breachReturnPoint
                onMoved:    planView.geoFenceController.breachReturnPoint = coordinate
            }

            Instantiator {
                model: planView.rallyPointController.points
                delegate: Item {
                    id: _rally
                    readonly property var point: object
                    property var _indicator: null

                    Component.onCompleted: {
                        _indicator = _rallyIndicator.createObject(planView._map, { "rallyPoint": point })
                        planView._map.addMapItem(_indicator)
                    }
                    Component.onDestruction: {
                        if (_drag) {
                            _drag.destroy()
                        }
                        if (_indicator) {
                            planView._map.removeMapItem(_indicator)
                            _indicator.destroy()
                        }
                    }

                    property var _drag: null
                    readonly property bool _dragWanted: planView.editingLayer === planView.layerRally
                                                        && planView.rallyPointController.currentRallyPoint === point
                                                        && _indicator !== null
                    on_DragWantedChanged: {
                        if (_dragWanted && !_drag) {
                            _drag = _rallyDrag.createObject(planView._map, { "rallyPoint": point, "itemIndicator": _indicator })
                        } else if (!_dragWanted && _drag) {
                            _drag.destroy()
                            _drag = null
                        }
                    }
                }
            }
        }
    }

    Component {
        id: _rallyDrag

        MissionItemIndicatorDrag {
            property var rallyPoint
            objectName:     "rallyPointDrag"
            mapControl:     planView._map
            itemCoordinate: rallyPoint ? rallyPoint.coordinate : QtPositioning.coordinate()
            onItemCoordinateChanged: {
                if (rallyPoint && itemCoordinate.isValid) {
                    rallyPoint.coordinate = itemCoordinate
                }
            }
        }
    }

    Component {
        id: _rallyIndicator

        MapQuickItem {
            property var rallyPoint
            objectName:     "rallyPointIndicator"
            coordinate:     rallyPoint ? rallyPoint.coordinate : QtPositioning.coordinate()
            anchorPoint.x:  sourceItem.anchorPointX
            anchorPoint.y:  sourceItem.anchorPointY
            z:              Vantora.zOrderMapItems

            sourceItem: MissionItemIndexLabel {
                label:      qsTr("R", "Rally point on the map")
                index:      -1
                checked:    rallyPoint !== null && planView.rallyPointController.currentRallyPoint === rallyPoint
                onClicked: {
                    planView.editingLayer = planView.layerRally
                    planView.rallyPointController.currentRallyPoint = rallyPoint
                }
            }
        }
    }

    // The tools that insert items into the mission.
    Column {
        id:                 _insertTools
        objectName:         "planInsertTools"
        anchors.left:       parent.left
        anchors.top:        _toolbar.bottom
        anchors.margins:    planView._margin
        spacing:            planView._margin / 2
        width:              ScreenTools.defaultFontPixelWidth * 11
        visible:            planView.editingLayer === planView.layerMission
        z:                  Vantora.zOrderWidgets

        VntButton {
            objectName: "insertTakeoffButton"
            width:      parent.width
            text:       qsTr("Takeoff")
            enabled:    planView.missionController.isInsertTakeoffValid
            onClicked: {
                var center = planView._map ? planView._map.center : QtPositioning.coordinate()
                var takeoff = planView.missionController.insertTakeoffItem(center, planView._insertIndex(), true)
                if (takeoff && takeoff.wizardMode && !planView.missionController.plannedHomePosition.isValid) {
                    // Nowhere to derive it from: it starts in the middle of the map.
                    planView._placeTakeoff(takeoff, center)
                }
            }
        }
        VntButton {
            id:         _patternButton
            objectName: "insertPatternButton"
            width:      parent.width
            text:       qsTr("Pattern")
            enabled:    !planView.missionController.onlyInsertTakeoffValid
                        && planView.missionController.complexMissionItemNames.length > 0
            onClicked:  _patternMenu.popup(_patternButton, _patternButton.width, 0)

            VntMenu {
                id: _patternMenu
                Instantiator {
                    model: planView.missionController.complexMissionItemNames
                    delegate: VntMenuItem {
                        objectName:     "patternMenuItem_" + modelData
                        text:           modelData
                        onTriggered:    planView.insertPattern(modelData)
                    }
                    onObjectAdded:   _patternMenu.insertItem(index, object)
                    onObjectRemoved: _patternMenu.removeItem(object)
                }
            }
        }
        VntButton {
            objectName: "insertRoiButton"
            width:      parent.width
            text:       planView.missionController.isROIActive ? qsTr("Cancel ROI") : qsTr("ROI")
            enabled:    !planView.missionController.onlyInsertTakeoffValid
            onClicked: {
                if (planView.missionController.isROIActive) {
                    planView.missionController.insertCancelROIMissionItem(planView._insertIndex(), true)
                } else {
                    planView.missionController.insertROIMissionItem(planView._map ? planView._map.center : QtPositioning.coordinate(),
                                                                    planView._insertIndex(), true)
                }
            }
        }
        VntButton {
            objectName: "insertLandButton"
            width:      parent.width
            text:       planView._map && planView.planMasterController.controllerVehicle
                        && (planView.planMasterController.controllerVehicle.fixedWing || planView.planMasterController.controllerVehicle.vtol)
                        ? qsTr("Land") : qsTr("Return")
            enabled:    planView.missionController.isInsertLandValid
            onClicked:  planView.missionController.insertLandItem(planView._map ? planView._map.center : QtPositioning.coordinate(),
                                                                   planView._insertIndex(), true)
        }
        VntButton {
            objectName: "fitToPlanButton"
            width:      parent.width
            text:       qsTr("Center")
            onClicked:  planView._fitToPlan()
        }
    }

    PlanDemTools {
        id:                 _demTools
        anchors.left:       parent.left
        anchors.top:        _insertTools.visible ? _insertTools.bottom : _toolbar.bottom
        anchors.margins:    planView._margin
        width:              _insertTools.width
        demController:      _demDataController
        z:                  Vantora.zOrderWidgets
    }

    // The terrain profile of the mission along the bottom of the map, while
    // the mission is edited and has items. It leaves the map's own note at
    // the bottom edge (tiles unavailable) readable.
    PlanTerrainPanel {
        id:                     _terrainPanel
        objectName:             "planTerrainPanel"
        anchors.left:           parent.left
        anchors.right:          _panel.left
        anchors.bottom:         parent.bottom
        anchors.margins:        planView._margin
        anchors.bottomMargin:   planView._margin
        height:                 ScreenTools.defaultFontPixelHeight * 7
        opacity:                0.9
        z:                      Vantora.zOrderWidgets
        visible:                planView.editingLayer === planView.layerMission && planView._visualItems.count > 1
        missionController:      planView.missionController

        // A wheel turn over the profile does not zoom the map below it.
        DeadMouseArea { anchors.fill: parent; z: -1 }
    }

    // The selected pattern's shape: a basic one in the middle of the map,
    // one traced by clicks, or none.
    Rectangle {
        id:                         _shapeTools
        objectName:                 "patternShapeTools"
        anchors.horizontalCenter:   _flightMap.horizontalCenter
        anchors.top:                _toolbar.bottom
        anchors.topMargin:          planView._margin
        width:                      _shapeRow.width + planView._margin * 2
        height:                     _shapeRow.height + planView._margin * 2
        radius:                     planView._margin
        color:                      _vntPal.window
        opacity:                    0.9
        z:                          Vantora.zOrderWidgets
        visible:                    planView._patternShape !== null

        DeadMouseArea { anchors.fill: parent }

        Row {
            id:                 _shapeRow
            anchors.centerIn:   parent
            spacing:            planView._margin

            VntLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: _polygonTracer.drawingPolygon ? qsTr("Click to add points, right click to finish")
                                                    : (planView._patternPolyline !== null ? qsTr("Pattern line") : qsTr("Pattern area"))
            }
            VntButton {
                objectName: "patternBasicShape"
                text:       qsTr("Basic")
                enabled:    !_polygonTracer.drawingPolygon
                onClicked:  planView.setBasicPatternShape()
            }
            VntButton {
                objectName: "patternTraceShape"
                text:       _polygonTracer.drawingPolygon ? qsTr("Done") : qsTr("Trace")
                visible:    planView._patternShape === planView._patternPolygon
                onClicked: {
                    if (_polygonTracer.drawingPolygon) {
                        if (!_polygonTracer.finishCapturePolygon()) {
                            _polygonTracer.cancelPolygonEdit()
                        }
                    } else {
                        _polygonTracer.startCapturePolygon()
                    }
                }
            }
            VntButton {
                objectName: "patternClearShape"
                text:       qsTr("Clear")
                enabled:    !_polygonTracer.drawingPolygon
                onClicked:  planView._patternShape.clear()
            }
        }
    }

    PolygonEditor {
        id:             _polygonTracer
        map:            planView._map
        callbackObject: planView
    }

    // The plan creators, offered while the plan is empty: in the middle of
    // the map, kept to the part of it that the insert tools and the editing
    // panel leave free. The tiles break into rows to fit its width, and the
    // box scrolls where they do not fit its height.
    Rectangle {
        id:                         _creators
        objectName:                 "planCreators"
        x:                          Math.max(_freeLeft, Math.min(_flightMap.x + (_flightMap.width - width) / 2,
                                                                 _freeLeft + _freeWidth - width))
        anchors.top:                _toolbar.bottom
        anchors.topMargin:          ScreenTools.defaultFontPixelHeight * 2
        width:                      Math.min(_creatorColumn.width + planView._margin * 2, _freeWidth)
        height:                     Math.min(_creatorColumn.height + planView._margin * 2,
                                             planView.height - _toolbar.height - anchors.topMargin - planView._margin)
        radius:                     planView._margin
        color:                      _vntPal.window
        opacity:                    0.9
        z:                          Vantora.zOrderWidgets
        visible:                    planView.editingLayer === planView.layerMission
                                    && !planView.planMasterController.containsItems
                                    && _creatorRepeater.count > 0 && !_creators._dismissed

        property bool _dismissed: false

        // Between the insert tools and the editing panel.
        readonly property real _freeLeft:   _insertTools.x + _insertTools.width + planView._margin
        readonly property real _freeWidth:  Math.max(0, _panel.x - planView._margin - _freeLeft)

        readonly property real _tileWidth:  ScreenTools.defaultFontPixelWidth * 16
        // As many tiles a row as the free width holds inside the box's margins.
        readonly property int  _columns:    Math.max(1, Math.min(_creatorRepeater.count,
                                                                 Math.floor((_freeWidth - planView._margin) / (_tileWidth + planView._margin))))

        Connections {
            target: planView.planMasterController
            function onContainsItemsChanged() {
                if (!planView.planMasterController.containsItems) {
                    _creators._dismissed = false
                }
            }
        }

        // Clicks and wheel turns between the tiles stay with the box.
        DeadMouseArea { anchors.fill: parent }

        VntFlickable {
            id:                 _creatorScroll
            objectName:         "planCreatorScroll"
            anchors.fill:       parent
            anchors.margins:    planView._margin
            contentWidth:       _creatorColumn.width
            contentHeight:      _creatorColumn.height
            flickableDirection: Flickable.VerticalFlick

            Column {
                id:         _creatorColumn
                spacing:    planView._margin

                VntLabel {
                    text:       qsTr("Create Plan")
                    font.bold:  true
                }
                Grid {
                    columns:    _creators._columns
                    spacing:    planView._margin
                    Repeater {
                        id:     _creatorRepeater
                        model:  planView.planMasterController.planCreators
                        delegate: Rectangle {
                            objectName:     "planCreator_" + object.name
                            width:          _creators._tileWidth
                            height:         _creatorImage.height + _creatorName.height + planView._margin * 3
                            radius:         planView._margin / 2
                            color:          _creatorMouse.containsMouse ? _vntPal.buttonHighlight : _vntPal.button
                            border.color:   _vntPal.text

                            // Put away after the plan is made: making it empties the plan first.
                            function activate() {
                                object.createPlan(planView._map ? planView._map.center : QtPositioning.coordinate())
                                _creators._dismissed = true
                            }

                            Image {
                                id:                         _creatorImage
                                anchors.top:                parent.top
                                anchors.topMargin:          planView._margin
                                anchors.horizontalCenter:   parent.horizontalCenter
                                width:                      parent.width - planView._margin * 2
                                height:                     width * 0.6
                                fillMode:                   Image.PreserveAspectFit
                                sourceSize.width:           width
                                source:                     object.imageResource !== "" ? "qrc:" + object.imageResource : ""
                            }
                            VntLabel {
                                id:                         _creatorName
                                anchors.top:                _creatorImage.bottom
                                anchors.topMargin:          planView._margin
                                anchors.horizontalCenter:   parent.horizontalCenter
                                text:                       object.name
                                color:                      _creatorMouse.containsMouse ? _vntPal.buttonHighlightText : _vntPal.buttonText
                            }
                            MouseArea {
                                id:             _creatorMouse
                                anchors.fill:   parent
                                hoverEnabled:   true
                                onClicked:      parent.activate()
                            }
                        }
                    }
                }
            }
        }
    }

    // The editing panel: layer choice, then the layer's editor.
    Rectangle {
        id:                 _panel
        objectName:         "planEditPanel"
        anchors.right:      parent.right
        anchors.top:        _toolbar.bottom
        anchors.bottom:     parent.bottom
        anchors.margins:    planView._margin
        width:              planView._panelWidth
        radius:             planView._margin
        color:              _vntPal.window
        opacity:            0.95
        z:                  Vantora.zOrderWidgets

        // The panel keeps the clicks and wheel turns made on it: an editor
        // scrolled to its end, or the room between its rows, would pass them
        // to the map below (a waypoint added, the map zoomed).
        DeadMouseArea { anchors.fill: parent }

        VntTabBar {
            id:             _layerTabs
            objectName:     "planLayerTabs"
            anchors.left:   parent.left
            anchors.right:  parent.right
            anchors.top:    parent.top
            anchors.margins: planView._margin
            currentIndex:   planView.editingLayer
            onCurrentIndexChanged: planView.editingLayer = currentIndex

            VntTabButton { text: qsTr("Mission") }
            VntTabButton { text: qsTr("Fence") }
            VntTabButton { text: qsTr("Rally") }
        }

        // The mission: every item with the selected one's editor.
        ListView {
            id:                 _itemList
            objectName:         "missionItemList"
            anchors.left:       parent.left
            anchors.right:      parent.right
            anchors.top:        _layerTabs.bottom
            anchors.bottom:     parent.bottom
            anchors.margins:    planView._margin
            clip:               true
            spacing:            planView._margin / 2
            visible:            planView.editingLayer === planView.layerMission
            model:              planView._visualItems
            currentIndex:       planView.missionController.currentPlanViewVIIndex
            highlightFollowsCurrentItem: false
            onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)

            delegate: Rectangle {
                id:         _row
                objectName: "missionItemRow_" + index
                width:      _itemList.width
                height:     _rowColumn.height + planView._margin
                radius:     planView._margin / 2
                color:      object.isCurrentItem ? _vntPal.missionItemEditor : _vntPal.windowShade

                readonly property var  missionItem: object
                readonly property bool _editorOpen: object.isCurrentItem && object.editorQml !== ""

                // The item's editor, given missionItem (also as object) and
                // map at creation; an item whose editor is missing says so.
                function _loadEditor() {
                    if (!_editorOpen) {
                        _editorLoader.sourceComponent = undefined
                        _editorLoader.source = ""
                        return
                    }
                    var component = Qt.createComponent(object.editorQml)
                    if (component.status === Component.Ready) {
                        _editorLoader.setSource(object.editorQml, { "missionItem": object, "object": object, "map": planView._map })
                    } else {
                        console.debug("PlanView: no editor", object.editorQml, component.errorString())
                        _editorLoader.sourceComponent = _noEditorComponent
                    }
                }

                on_EditorOpenChanged:  _loadEditor()
                Component.onCompleted: _loadEditor()

                Column {
                    id:                 _rowColumn
                    anchors.left:       parent.left
                    anchors.right:      parent.right
                    anchors.top:        parent.top
                    anchors.margins:    planView._margin / 2
                    spacing:            planView._margin / 2

                    Item {
                        width:  parent.width
                        height: Math.max(_rowTitle.height, _deleteButton.height)

                        MouseArea {
                            anchors.fill:   parent
                            onClicked:      planView.missionController.setCurrentPlanViewSeqNum(_row.missionItem.sequenceNumber, false)
                        }

                        VntLabel {
                            id:                     _rowTitle
                            anchors.left:           parent.left
                            anchors.right:          _deleteButton.left
                            anchors.verticalCenter: parent.verticalCenter
                            elide:                  Text.ElideRight
                            font.bold:              _row.missionItem.isCurrentItem
                            text: _row.missionItem.isMissionSettingItem
                                  ? qsTr("Mission Start")
                                  : _row.missionItem.commandSequenceNumber + "  " + _row.missionItem.commandName
                        }

                        VntButton {
                            id:                     _deleteButton
                            objectName:             "deleteItem_" + index
                            anchors.right:          parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible:                index > 0
                            text:                   qsTr("Delete")
                            onClicked:              planView.missionController.removeVisualItem(index)
                        }
                    }

                    Loader {
                        id:         _editorLoader
                        width:      parent.width
                        // The column leaves no room for a closed editor.
                        visible:    _row._editorOpen && item !== null
                        onLoaded: {
                            if ("map" in item) {
                                item.map = Qt.binding(function() { return planView._map })
                            }
                            item.width = Qt.binding(function() { return _editorLoader.width })
                        }
                    }
                }
            }
        }

        VntFlickable {
            anchors.left:       parent.left
            anchors.right:      parent.right
            anchors.top:        _layerTabs.bottom
            anchors.bottom:     parent.bottom
            anchors.margins:    planView._margin
            contentHeight:      _fenceEditor.height
            visible:            planView.editingLayer === planView.layerFence
            clip:               true

            GeoFenceEditor {
                id:                 _fenceEditor
                width:              parent.width
                geoFenceController: planView.geoFenceController
                map:                planView._map
                // New shapes go in the part of the map the panels leave free.
                mapLeftInset:       _insertTools.width + planView._margin * 2
                mapRightInset:      _flightMap.rightInset
                mapBottomInset:     _flightMap.bottomInset
            }
        }

        VntFlickable {
            anchors.left:       parent.left
            anchors.right:      parent.right
            anchors.top:        _layerTabs.bottom
            anchors.bottom:     parent.bottom
            anchors.margins:    planView._margin
            contentHeight:      _rallyEditor.height
            visible:            planView.editingLayer === planView.layerRally
            clip:               true

            RallyPointEditor {
                id:                     _rallyEditor
                width:                  parent.width
                rallyPointController:   planView.rallyPointController
            }
        }
    }

    Component {
        id: _noEditorComponent
        VntLabel {
            text:       qsTr("This item has no editor.")
            wrapMode:   Text.WordWrap
        }
    }

    // Fence shapes leave editing when another layer is edited.
    onEditingLayerChanged: {
        if (editingLayer !== layerFence) {
            geoFenceController.clearAllInteractive()
        }
    }

    // A new vehicle while the plan has unsaved changes: ask what to keep.
    Connections {
        target: _planMasterController
        function onPromptForPlanUsageOnVehicleChange() { _vehicleChangePrompt.open() }
    }

    Popup {
        id:         _vehicleChangePrompt
        objectName: "planUsagePrompt"
        parent:     Overlay.overlay
        modal:      true
        focus:      true
        x:          parent ? (parent.width - width) / 2 : 0
        y:          parent ? (parent.height - height) / 2 : 0
        padding:    planView._margin * 2

        background: Rectangle { color: _vntPal.window; border.color: _vntPal.text; radius: planView._margin }

        ColumnLayout {
            VntLabel {
                text:       qsTr("A vehicle is connected while the plan has unsaved changes. Keep the plan being edited, or show the vehicle's plan?")
                wrapMode:   Text.WordWrap
                Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 50
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                VntButton {
                    text:       qsTr("Keep Current Plan")
                    onClicked:  _vehicleChangePrompt.close()
                }
                VntButton {
                    text:       qsTr("Show Vehicle Plan")
                    onClicked: {
                        _vehicleChangePrompt.close()
                        _planMasterController.showPlanFromManagerVehicle()
                    }
                }
            }
        }
    }
}
