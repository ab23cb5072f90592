import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controllers 1.0
import Vantora.FlightMap 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0
import Vantora.MorvikMission 1.0

// The fly view: the map, centred on the active vehicle once one is known,
// with every vehicle, the active vehicle's home and track and its mission
// (read-only, the item it flies to marked) on it; over it the
// guided actions the vehicle offers and, while a vehicle is connected, the
// telemetry bar with the guided-action confirmation and the instrument
// panel, both marked stale while the vehicle is silent.
Item {
    id: flyView
    objectName: "flyView"

    readonly property var  activeVehicle:    Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    // The guided-action controller of the fly view.
    readonly property var  guidedController: _guidedController
    readonly property real toolsMargin:      ScreenTools.defaultFontPixelWidth * 0.75
    readonly property var  flightMap:        _flightMap
    // Height at the bottom of the view that the telemetry bar takes (with
    // its margins): panels and messages laid over the map keep above it.
    readonly property real bottomInset:      _telemetryBarLoader.item && _telemetryBarLoader.item.visible
                                             ? _telemetryBarLoader.height + toolsMargin * 2 : 0
    // Where a notice over the map (the window's indicator messages) covers
    // none of the view's controls: the top of the map that the mission
    // tools leave open, also clear of the camera panels at the right.
    readonly property rect noticeArea: {
        var open = _morvikMapping.openMapArea
        var right = _cameraPanels.visible ? Math.min(open.x + open.width, _cameraPanels.x - toolsMargin) : open.x + open.width
        return Qt.rect(open.x, open.y, Math.max(0, right - open.x), open.height)
    }
    // Height of the notice the main window shows over the map now, 0 for
    // none: a route shown over the map lies below it (routeArea). A notice
    // is cut to noticeMaxHeight.
    property real noticeHeight: 0
    readonly property real noticeMaxHeight: _morvikMapping.noticeMaxHeight
    // Whether a notice goes over the map at all (noticeArea), or, in a
    // map too low for it and a route, at the bottom as over other views.
    readonly property bool noticeFits: _morvikMapping.noticeFits
    // The notice area below the room kept at its top for a notice.
    readonly property rect routeArea: Qt.rect(noticeArea.x, noticeArea.y + _morvikMapping.noticeRoom, noticeArea.width,
                                              Math.max(0, noticeArea.height - _morvikMapping.noticeRoom))
    // The active vehicle fell silent: what the instruments show is stale.
    readonly property bool communicationLost: activeVehicle !== null && activeVehicle.vehicleLinkManager.communicationLost
    // The active vehicle's value groups that went quiet ("attitude", "position", ...).
    readonly property var  _staleGroup:       activeVehicle !== null ? activeVehicle.getFactGroup("stale") : null
    function valuesStale(group) {
        return _staleGroup !== null && _staleGroup.getFact(group).rawValue === true
    }

    // Centres once per vehicle, when its first valid position arrives, so the
    // operator can pan away afterwards. A vehicle may report a first position
    // before it knows where it is (ArduPilot's plane: a few metres from 0°, 0°
    // until its estimator has an origin): while the map is still where the
    // centring left it, a vehicle that leaves the view is centred on again. A
    // map the operator moved (or a mission located on it) stays where it is.
    property bool _centeredOnVehicle: false
    property var  _autoCenter:        null

    function _centerOnVehicle() {
        if (!activeVehicle || !activeVehicle.coordinate.isValid) {
            return
        }
        var coordinate = activeVehicle.coordinate
        var map = _flightMap.map
        if (_centeredOnVehicle) {
            if (!map || !_autoCenter || map.center.distanceTo(_autoCenter) > 1
                    || map.visibleRegion.boundingGeoRectangle().contains(coordinate)) {
                return
            }
        }
        _centeredOnVehicle = true
        _flightMap.centerOnVehicle(coordinate)
        _autoCenter = map ? QtPositioning.coordinate(map.center.latitude, map.center.longitude) : null
    }

    onActiveVehicleChanged: {
        _centeredOnVehicle = false
        _autoCenter = null
        _centerOnVehicle()
        _gotoItem.clear()
    }

    Connections {
        target: flyView.activeVehicle
        ignoreUnknownSignals: true
        function onCoordinateChanged() {
            flyView._centerOnVehicle()
            _gotoItem.checkArrival()
        }
    }

    // The live video: full screen covers the whole view; swapped, the video
    // fills the view and the map takes the video's small panel.
    readonly property var  _videoManager:   Vantora.videoManager ? Vantora.videoManager : null
    readonly property bool videoFullScreen: _videoManager !== null && _videoManager.fullScreen && _flyViewVideo.visible
    readonly property bool mapInPip:        _flyViewVideo.visible && _flyViewVideo.enlarged && !videoFullScreen
    readonly property real _pipWidth:       Math.round(width * 0.3)
    readonly property real _pipHeight:      Math.round(_pipWidth * 9 / 16)

    FlightMap {
        id:             _flightMap
        objectName:     "MorvikViewMapping1Map"
        x:              flyView.mapInPip ? flyView.toolsMargin : 0
        y:              flyView.mapInPip ? flyView.height - flyView.toolsMargin - flyView._pipHeight : 0
        width:          flyView.mapInPip ? flyView._pipWidth : flyView.width
        height:         flyView.mapInPip ? flyView._pipHeight : flyView.height
        z:              flyView.mapInPip ? Vantora.zOrderWidgets + 2 : 0
        storePosition:  true

        // The part of the map, in its own coordinates, that no panel,
        // control or notice of the view covers: a route read back from the
        // vehicle is fitted in there. All of the map while it is the small
        // picture.
        readonly property rect openArea: flyView.mapInPip ? Qt.rect(0, 0, width, height)
                                                          : Qt.rect(flyView.routeArea.x - x, flyView.routeArea.y - y,
                                                                    flyView.routeArea.width, flyView.routeArea.height)
        // The least room between a route fitted in there and the edges of
        // openArea: half of a waypoint's marker and a margin.
        readonly property real routeMargin: _morvikMapping.routeMargin

        // The route last fitted into openArea (the mission controller tells
        // it), with the view chosen and the room it had then. A notice taller
        // than the room kept for it squeezes the route into what is left
        // below it: once the notice has gone and the open area grows at its
        // top, a map still showing that view fits the route again into the
        // larger room. Any other change of the view (the operator's pan or
        // zoom, another locate) forgets it.
        property var _fittedRoute: null

        function routeFitted(mission) {
            _fittedRoute = map ? { "mission": mission, "latitude": map.center.latitude, "longitude": map.center.longitude,
                                   "zoom": map.zoomLevel, "top": openArea.y, "height": openArea.height } : null
        }

        function _stillFittedView(fitted) {
            return map && fitted.mission && Math.abs(map.zoomLevel - fitted.zoom) < 1e-6
                    && Math.abs(map.center.latitude - fitted.latitude) < 1e-9
                    && Math.abs(map.center.longitude - fitted.longitude) < 1e-9
        }

        onOpenAreaChanged: {
            var fitted = _fittedRoute
            if (!fitted) {
                return
            }
            if (!_stillFittedView(fitted)) {
                _fittedRoute = null
            } else if (!flyView.mapInPip && openArea.y < fitted.top - 0.5 && openArea.height > fitted.height + 0.5) {
                _fittedRoute = null
                if (Vantora.morvikMissionController) {
                    Vantora.morvikMissionController.showRouteInFlyView(fitted.mission)
                }
            }
        }

        // Centres the map on a mission's point at the given zoom (the mission
        // controller and the map-item manager call it by name).
        function locateTarget(coordinate, zoom) {
            if (!map || !coordinate || !coordinate.isValid) {
                return
            }
            map.center = coordinate
            if (zoom !== undefined && zoom !== null) {
                map.zoomLevel = zoom
            }
        }

        // Centres the map on a fence of a geofence mission: a circle's centre,
        // or the centre of a polygon's vertices.
        function locateFenceItem(fence) {
            if (!fence) {
                return
            }
            if (fence.geoFenceType === 0) {
                locateTarget(fence.circleCenter, map ? map.zoomLevel : undefined)
            } else if (fence.polygonFence && fence.polygonFence.center) {
                locateTarget(fence.polygonFence.center, map ? map.zoomLevel : undefined)
            }
        }
    }

    // The active vehicle's mission as the vehicle holds it, read-only.
    PlanMasterController {
        id:         _planMasterController
        objectName: "flyPlanMasterController"
        flyView:    true
        Component.onCompleted: start()
    }

    Loader {
        id:     _missionLayer
        active: _flightMap.map !== null && _flightMap.map !== undefined
        // A new map (the provider was unavailable) gets a new layer.
        Connections {
            target: _flightMap
            function onMapChanged() {
                _missionLayer.active = false
                _missionLayer.active = Qt.binding(function() { return _flightMap.map !== null && _flightMap.map !== undefined })
            }
        }
        sourceComponent: Item {
            MissionItemMapLayer {
                objectName:             "flyMissionLayer"
                map:                    _flightMap.map
                missionController:      _planMasterController.missionController
                interactive:            false
                showPlannedHome:        false
                vehicleCurrentIndex:    missionController.currentMissionIndex !== undefined ? missionController.currentMissionIndex : -1
            }

            // The vehicle's geofence and rally points, as read from it; shown, not edited.
            Instantiator {
                model: _planMasterController.geoFenceController.polygons
                delegate: MapPolygon {
                    objectName:     "flyFencePolygon"
                    path:           object.path
                    border.width:   2
                    border.color:   object.inclusion ? _vntPal.colorGreen : _vntPal.colorOrange
                    color:          Qt.rgba(0, 0, 0, 0)
                    z:              Vantora.zOrderMapItems - 2
                }
                onObjectAdded:   flyView._addMapItem(object)
                onObjectRemoved: flyView._removeMapItem(object)
            }
            Instantiator {
                model: _planMasterController.geoFenceController.circles
                delegate: MapCircle {
                    objectName:     "flyFenceCircle"
                    center:         object.center
                    radius:         object.radius.rawValue
                    border.width:   2
                    border.color:   object.inclusion ? _vntPal.colorGreen : _vntPal.colorOrange
                    color:          Qt.rgba(0, 0, 0, 0)
                    z:              Vantora.zOrderMapItems - 2
                }
                onObjectAdded:   flyView._addMapItem(object)
                onObjectRemoved: flyView._removeMapItem(object)
            }
            Instantiator {
                model: _planMasterController.rallyPointController.points
                delegate: MapQuickItem {
                    objectName:     "flyRallyPoint"
                    coordinate:     object.coordinate
                    anchorPoint.x:  sourceItem.anchorPointX
                    anchorPoint.y:  sourceItem.anchorPointY
                    z:              Vantora.zOrderMapItems
                    sourceItem: MissionItemIndexLabel {
                        label:  qsTr("R", "Rally point on the map")
                        index:  -1
                    }
                }
                onObjectAdded:   flyView._addMapItem(object)
                onObjectRemoved: flyView._removeMapItem(object)
            }
        }
    }

    // Every vehicle at its position, the active one marked.
    Instantiator {
        id:     _vehicleItems
        model:  Vantora.multiVehicleManager ? Vantora.multiVehicleManager.vehicles : null

        delegate: VehicleMapItem {
            objectName: "vehicleMapItem_" + object.id
            vehicle:    object
            active:     object === flyView.activeVehicle
        }

        onObjectAdded:   flyView._addMapItem(object)
        onObjectRemoved: {
            if (_flightMap.map) {
                _flightMap.map.removeMapItem(object)
            }
        }
    }

    // The active vehicle's home position.
    MapQuickItem {
        id:             _homeItem
        objectName:     "homeMapItem"
        coordinate:     flyView.activeVehicle ? flyView.activeVehicle.homePosition : QtPositioning.coordinate()
        visible:        flyView.activeVehicle !== null && coordinate.isValid
        anchorPoint.x:  _homeDot.width / 2
        anchorPoint.y:  _homeDot.height / 2
        z:              Vantora.zOrderMapItems

        sourceItem: Rectangle {
            id:             _homeDot
            width:          ScreenTools.defaultFontPixelHeight * 1.4
            height:         width
            radius:         width / 2
            color:          _vntPal.colorGreen
            border.color:   "black"

            Text {
                anchors.centerIn:   parent
                text:               qsTr("H")
                font.bold:          true
                color:              "black"
            }
        }
    }

    // The track the active vehicle flew since it armed, thinned by the vehicle.
    MapPolyline {
        id:             _trajectory
        objectName:     "trajectoryLine"
        line.width:     3
        line.color:     _vntPal.mapMissionTrajectory
        z:              Vantora.zOrderTrajectoryLines
        visible:        flyView.activeVehicle !== null
    }

    readonly property var _trajectoryPoints: activeVehicle ? activeVehicle.trajectoryPoints : null

    on_TrajectoryPointsChanged: _trajectory.path = _trajectoryPoints ? _trajectoryPoints.list() : []

    Connections {
        target: flyView._trajectoryPoints
        function onPointAdded(coordinate)      { _trajectory.addCoordinate(coordinate) }
        function onUpdateLastPoint(coordinate) {
            if (_trajectory.pathLength() > 0) {
                _trajectory.replaceCoordinate(_trajectory.pathLength() - 1, coordinate)
            } else {
                _trajectory.addCoordinate(coordinate)
            }
        }
        function onPointsCleared()             { _trajectory.path = [] }
    }

    // Where a go-to action sends the vehicle: shown while it waits for
    // confirmation, and after it until the vehicle is there, another guided
    // command replaces it, or the active vehicle changes.
    MapQuickItem {
        id:             _gotoItem
        objectName:     "gotoMapItem"
        visible:        false
        anchorPoint.x:  _gotoDot.width / 2
        anchorPoint.y:  _gotoDot.height / 2
        z:              Vantora.zOrderMapItems

        // Metres from the target at which the vehicle counts as there.
        readonly property real arrivalRadius: 3
        property bool targetSent: false

        function actionConfirmed() { targetSent = true }
        function actionCancelled() { if (!targetSent) visible = false }
        function clear() { targetSent = false; visible = false }
        function checkArrival() {
            if (targetSent && visible && flyView.activeVehicle && flyView.activeVehicle.coordinate.isValid
                    && flyView.activeVehicle.coordinate.distanceTo(coordinate) <= arrivalRadius) {
                clear()
            }
        }

        sourceItem: Rectangle {
            id:             _gotoDot
            width:          ScreenTools.defaultFontPixelHeight
            height:         width
            radius:         width / 2
            color:          _vntPal.colorOrange
            border.color:   "black"
        }
    }

    function _addMapItem(item) {
        if (_flightMap.map && item) {
            _flightMap.map.addMapItem(item)
        }
    }

    function _removeMapItem(item) {
        if (_flightMap.map && item) {
            _flightMap.map.removeMapItem(item)
        }
    }

    function _addAllMapItems() {
        for (var i = 0; i < _vehicleItems.count; i++) {
            _addMapItem(_vehicleItems.objectAt(i))
        }
        _addMapItem(_homeItem)
        _addMapItem(_trajectory)
        _addMapItem(_gotoItem)
    }

    Component.onCompleted: _addAllMapItems()

    Connections {
        target: _guidedController
        function onActionExecuted(action, actionData) {
            if (action !== _guidedController.actionGoto) {
                _gotoItem.clear()
            }
        }
    }

    Connections {
        target: _flightMap
        function onMapChanged() { flyView._addAllMapItems() }
    }

    // The vendor missions on the map: the mission list, the panels of the
    // mission being edited, the map tools, the motor buttons and the
    // terrain chart.
    MorvikViewMapping1 {
        id:             _morvikMapping
        objectName:     "morvikViewMapping1"
        anchors.fill:   parent
        flightMap:      _flightMap
        bottomInset:    flyView.bottomInset
        noticeHeight:   flyView.noticeHeight
        leftControlsRight: _guidedActionBar.visible ? _guidedActionBar.x + _guidedActionBar.width : 0
        rightControlsLeft: _instrumentPanel.visible ? _instrumentPanel.x : width
        sliderLeft:        _altitudeSlider.visible ? _altitudeSlider.x : width
        z:              Vantora.zOrderWidgets

        // A map still where the centring left it, moved clear of the chart,
        // is still the station's own view: the vehicle is followed from there.
        onMapKeptClear: {
            if (flyView._autoCenter && from.distanceTo(flyView._autoCenter) <= 1) {
                flyView._autoCenter = to
            }
        }
    }

    // Takes the click that picks the go-to point, then asks for confirmation.
    // It lies inside the map, under its items and under everything laid over
    // the map: a click on a control over the map (its zoom buttons, the map
    // tools, the panels) reaches that control, and only a click on open map
    // picks a point, in the map's own coordinates (also when the map is the
    // small picture beside the video).
    MouseArea {
        objectName:     "gotoPickArea"
        parent:         _flightMap.map ? _flightMap.map : flyView
        anchors.fill:   parent
        enabled:        _flightMap.map !== null && _flightMap.map !== undefined && _guidedActionBar.pickingGotoPoint
        visible:        enabled
        cursorShape:    Qt.CrossCursor
        z:              1
        onClicked: {
            _guidedActionBar.pickingGotoPoint = false
            if (!_flightMap.map) {
                return
            }
            var coordinate = _flightMap.map.toCoordinate(Qt.point(mouse.x, mouse.y), false)
            if (!_guidedController.gotoAllowed(coordinate)) {
                if (typeof mainWindow !== "undefined") {
                    mainWindow.showIndicatorMessage(3000, qsTr("The location is too far from the vehicle."))
                }
                return
            }
            _gotoItem.targetSent = false
            _gotoItem.coordinate = coordinate
            _gotoItem.visible = true
            _guidedController.confirmAction(_guidedController.actionGoto, coordinate, _gotoItem)
        }
    }

    VntVideoBackground {
        id:             _videoBackground
        anchors.fill:   parent
        visible:        false
    }

    FlyViewVideo {
        id:                 _flyViewVideo
        objectName:         "flyViewVideo"
        anchors.margins:    enlarged || flyView.videoFullScreen ? 0 : flyView.toolsMargin
        anchors.left:       parent.left
        anchors.bottom:     parent.bottom
        width:              enlarged || flyView.videoFullScreen ? parent.width : Math.round(parent.width * 0.3)
        height:             enlarged || flyView.videoFullScreen ? parent.height : Math.round(width * 9 / 16)
        z:                  flyView.videoFullScreen ? Vantora.zOrderTopMost : Vantora.zOrderWidgets
    }

    // The active vehicle's current camera or pod, for the video controls and
    // the camera panels.
    readonly property var cameraManager: activeVehicle ? activeVehicle.cameraManager : null
    // Read again whenever cameras come or go (the manager keeps the index
    // and does not signal a new current camera then).
    readonly property var activeCamera: {
        var count = cameraManager && cameraManager.cameras ? cameraManager.cameras.count : 0
        return cameraManager && count > 0 ? cameraManager.currentCameraInstance : null
    }

    FlyViewVideoControls {
        id:             _videoControls
        objectName:     "flyViewVideoControls"
        anchors.fill:   _flyViewVideo
        visible:        _flyViewVideo.visible
        videoPanel:     _flyViewVideo
        leftInset:      flyView.mapInPip ? flyView._pipWidth + flyView.toolsMargin : 0
        camera:         flyView.activeCamera
        gimbalRate:     flyView.cameraManager ? 40 * flyView.cameraManager.cameraSpeed : 20
        z:              _flyViewVideo.z + 1
    }

    // The thermal overlay: the side stream (the pod's thermal channel) as the
    // camera's thermal view asks, off, blended over the main picture with
    // its opacity, full, or as the inset the panel draws by default.
    readonly property var  _sideVideo:    _findChild(_flyViewVideo, "sideVideoOutput")
    readonly property int  _thermalMode:  activeCamera && activeCamera.hasThermal ? activeCamera.thermalMode : 3
    function _findChild(item, name) {
        for (var i = 0; item && i < item.children.length; i++) {
            if (item.children[i].objectName === name) {
                return item.children[i]
            }
        }
        return null
    }
    Binding {
        target:     flyView._sideVideo
        restoreMode: Binding.RestoreBindingOrValue
        when:       flyView._sideVideo !== null
        property:   "opacity"
        value:      flyView._thermalMode === 0 ? 0 : flyView._thermalMode === 1 ? flyView.activeCamera.thermalOpacity / 100 : 1
    }
    Binding {
        target:     flyView._sideVideo
        restoreMode: Binding.RestoreBindingOrValue
        when:       flyView._sideVideo !== null && (flyView._thermalMode === 1 || flyView._thermalMode === 2)
        property:   "width"
        value:      _flyViewVideo.width
    }
    Binding {
        target:     flyView._sideVideo
        restoreMode: Binding.RestoreBindingOrValue
        when:       flyView._sideVideo !== null && (flyView._thermalMode === 1 || flyView._thermalMode === 2)
        property:   "height"
        value:      _flyViewVideo.height
    }
    Binding {
        target:     flyView._sideVideo
        restoreMode: Binding.RestoreBindingOrValue
        when:       flyView._sideVideo !== null && (flyView._thermalMode === 1 || flyView._thermalMode === 2)
        property:   "anchors.margins"
        value:      0
    }

    // The cameras' footprints and targets over the map.
    CameraFootprintLayer {
        objectName:         "cameraFootprintLayer"
        parent:             _flightMap
        anchors.fill:       parent
        map:                _flightMap.map
        camera:             flyView.activeCamera
        nextVisionCamera:   _cameraPanels.nextVisionCamera
    }

    // The camera, gimbal, NextVision and methane panels, under the instruments.
    FlyViewCameraPanels {
        id:                 _cameraPanels
        objectName:         "flyViewCameraPanels"
        anchors.right:      parent.right
        anchors.top:        _instrumentPanel.visible ? _instrumentPanel.bottom : parent.top
        anchors.margins:    flyView.toolsMargin
        width:              ScreenTools.defaultFontPixelWidth * 40
        height:             implicitHeight
        maximumHeight:      flyView.height - y - flyView.toolsMargin
                            - (_telemetryBarLoader.item ? _telemetryBarLoader.item.height + flyView.toolsMargin : 0)
        cameraManager:      flyView.cameraManager
        visible:            flyView.activeVehicle !== null && cameraCount > 0 && !_morvikMapping.editing
        z:                  Vantora.zOrderWidgets
    }

    GuidedActionsController {
        id:             _guidedController
        activeVehicle:  flyView.activeVehicle
        actionList:     _guidedActionList
        altitudeSlider: _altitudeSlider
    }

    GuidedActionBar {
        id:                     _guidedActionBar
        anchors.left:           parent.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin:     flyView.toolsMargin + _morvikMapping.leftPanelRight
        guidedController:       _guidedController
        z:                      Vantora.zOrderWidgets
        onMissionActionsRequested: _guidedActionList.show()
    }

    // At the right edge under the instruments and the camera panels; while
    // a mission is edited (its panels take the right side) left of those
    // panels, under the mission tools' top strip, narrower when the room
    // beside the guided actions is.
    GuidedAltitudeSlider {
        id:                     _altitudeSlider
        readonly property real _right: (_morvikMapping.editing ? _morvikMapping.editPanelsLeft : flyView.width) - flyView.toolsMargin
        readonly property real _left:  (_guidedActionBar.visible ? _guidedActionBar.x + _guidedActionBar.width : _morvikMapping.leftPanelRight)
                                       + flyView.toolsMargin
        readonly property real _top:   _morvikMapping.editing ? _morvikMapping.topStripBottom
                                       : _cameraPanels.visible ? _cameraPanels.y + _cameraPanels.height
                                       : _instrumentPanel.visible ? _instrumentPanel.y + _instrumentPanel.height : 0
        width:                  Math.max(ScreenTools.defaultFontPixelWidth * 7, Math.min(ScreenTools.defaultFontPixelWidth * 10, _right - _left))
        x:                      _right - width
        anchors.top:            parent.top
        anchors.topMargin:      _top + flyView.toolsMargin
        anchors.bottom:         _telemetryBarLoader.top
        anchors.bottomMargin:   flyView.toolsMargin
        z:                      Vantora.zOrderWidgets
    }

    GuidedActionList {
        id:                 _guidedActionList
        anchors.centerIn:   parent
        guidedController:   _guidedController
        z:                  Vantora.zOrderWidgets
    }

    VntInstrumentWidget {
        id:                 _instrumentPanel
        objectName:         "instrumentPanel"
        anchors.margins:    flyView.toolsMargin
        anchors.top:        parent.top
        anchors.right:      parent.right
        width:              ScreenTools.defaultFontPixelHeight * 14
        // The panel of a mission being edited takes the right side (its Save
        // and Exit buttons sit where the instruments are).
        visible:            flyView.activeVehicle !== null && !_morvikMapping.editing
        stale:              flyView.communicationLost || flyView.valuesStale("attitude")
        z:                  Vantora.zOrderWidgets
    }

    // Made while a vehicle is connected: its cells bind the active vehicle's
    // facts (and the grid reads the layout of the offline-editing vehicle's class).
    Loader {
        id:                         _telemetryBarLoader
        anchors.bottomMargin:       flyView.toolsMargin
        anchors.bottom:             parent.bottom
        anchors.horizontalCenter:   parent.horizontalCenter
        active:                     flyView.activeVehicle !== null
        z:                          Vantora.zOrderWidgets

        sourceComponent: TelemetryValuesBar {
            objectName:         "telemetryBar"
            toolsMargin:        flyView.toolsMargin
            guidedController:   _guidedController
            altitudeSlider:     _altitudeSlider
            stale:              flyView.communicationLost || flyView.valuesStale("position") || flyView.valuesStale("speed")
        }
    }

    // A newer build of the station: shown once, when the service first names it.
    Connections {
        target:                 Vantora.morvikUpdateManager
        ignoreUnknownSignals:   true
        function onNewVersionAvailableChanged() {
            if (Vantora.morvikUpdateManager.newVersionAvailable) {
                _softwareUpdatePopup.open()
            }
        }
    }

    Popup {
        id:                 _softwareUpdatePopup
        objectName:         "softwareUpdatePopup"
        anchors.centerIn:   parent
        modal:              true
        focus:              true
        padding:            ScreenTools.defaultFontPixelWidth * 2
        closePolicy:        Popup.CloseOnEscape | Popup.CloseOnPressOutside
        z:                  Vantora.zOrderWidgets
        background: Rectangle {
            color:          _vntPal.window
            border.color:   _vntPal.text
            radius:         ScreenTools.defaultFontPixelWidth / 2
        }
        SoftwareUpdateSection {
            width: ScreenTools.defaultFontPixelWidth * 50
        }
    }

    VntPalette { id: _vntPal }
}
