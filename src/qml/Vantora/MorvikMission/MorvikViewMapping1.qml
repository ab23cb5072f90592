import QtQuick 2.15
import QtQml 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.FactSystem 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0
import Vantora.MorvikMissionController 1.0

import "MorvikMissionText.js" as MissionText

// The mission part of the fly view, laid over its map: the mission list,
// the panel of the mission being edited with its save and exit, the taps on
// the map that place new missions, waypoints and place marks, the map tools,
// the motor-output buttons, the terrain chart and the map's status lines.
Item {
    id: root

    // The fly view's FlightMap (named "MorvikViewMapping1Map").
    property var flightMap
    // Height at the bottom that the fly view's telemetry bar takes: the
    // panels laid over the map keep above it.
    property real bottomInset: 0
    property var controller:    Vantora.morvikMissionController
    property var itemManager:   Vantora.morvikMapItemManger

    readonly property var map: flightMap ? flightMap.map : null

    // The map was moved from one centre to another to keep the vehicle or
    // the selected waypoint clear of the terrain chart (not by the operator).
    signal mapKeptClear(var from, var to)
    readonly property var activeVehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property var mission: controller && controller.currentMissionIndex >= 0 && controller.currentMissionIndex < controller.missions.count
                                   ? controller.missions.get(controller.currentMissionIndex) : null
    readonly property int  missionType: mission ? mission.missionType : -1
    readonly property bool editing: mission !== null
                                    && (controller.missionStatus === MorvikMissionController.EdittingNoChanged
                                        || controller.missionStatus === MorvikMissionController.EdittingNotSaved)
    // Right edge of the fly view's own controls at the left (the guided
    // actions beside the mission list), left edge of those at the top right
    // (the instruments) and of the height slider of a guided action while
    // it is shown: the top strip keeps left of all of them, the terrain
    // chart between the left ones and the slider.
    property real leftControlsRight: 0
    property real rightControlsLeft: width
    property real sliderLeft: width
    // Right edge of the mission list while it is open: the fly view's own
    // controls on the left keep clear of it.
    readonly property real leftPanelRight: _missionList.visible ? _missionList.x + _missionList.width : 0
    // Left edge of the edited mission's panels (its settings, the waypoint
    // tools beside them), and the bottom of the top strip: the fly view's
    // controls at the right keep left of the one and below the other.
    readonly property real editPanelsLeft: !_settingPanel.visible ? width
                                           : _waypointTool.visible && _waypointTool.beside ? _waypointTool.x : _settingPanel.x
    readonly property real topStripBottom: _topStrip.y + _topStrip.height
    // The part of the map that the page's panels, strip and terrain chart
    // and the fly view's controls it was told of leave open: notices over
    // the map go at its top, where they cover no control, and a route is
    // shown below them (routeArea).
    readonly property rect openMapArea: {
        var left = Math.max(leftPanelRight, leftControlsRight) + _margin
        var right = Math.min(editPanelsLeft, rightControlsLeft, sliderLeft) - _margin
        var top = topStripBottom + _margin
        var bottom = height - Math.max(bottomInset, _mapNotesHeight) - _margin
        // The terrain chart, shown with a vehicle, takes the bottom middle.
        if (_terrainChart.visible) {
            bottom = Math.min(bottom, _terrainChart.y - _margin)
        }
        return Qt.rect(left, top, Math.max(0, right - left), Math.max(0, bottom - top))
    }
    // Height of the notice shown over the map now, 0 for none (the fly view
    // passes on the main window's).
    property real noticeHeight: 0
    // Room kept at the top of the open map for a notice, which lies over
    // what is there: one of two lines (as the one that follows a new route
    // or comes with a route read back, often just after it is shown), or
    // the one shown now when that is taller, but never so much that the
    // route shown below has less than _routeLeast.
    readonly property real noticeRoom: Math.max(0, Math.min(openMapArea.height - _routeLeast,
                                                             Math.max(ScreenTools.defaultFontPixelHeight * 3, noticeHeight) + _margin))
    // The tallest notice that fits there (two lines at least): a longer one
    // is cut to it, its end elided.
    readonly property real noticeMaxHeight: Math.max(ScreenTools.defaultFontPixelHeight * 2, openMapArea.height - _routeLeast - _margin)
    // Whether a notice of a line fits at the top of the open map above a
    // route's least room; when not (a low window with the strip wrapped and
    // the terrain chart shown), notices go below the view's controls.
    readonly property bool noticeFits: noticeMaxHeight <= openMapArea.height - _routeLeast - _margin
    // The least room a route keeps below a notice: its markers whole with
    // routeMargin around them, and a little of the route between.
    readonly property real _routeLeast: 2 * routeMargin + ScreenTools.defaultFontPixelHeight
    // Room kept between a point of a route shown here and the edges of the
    // room it is shown in: its numbered marker is drawn around it.
    readonly property real routeMargin: ScreenTools.defaultFontPixelHeight
    // Where a route the page shows lies: the open map below the notice room.
    readonly property rect routeArea: Qt.rect(openMapArea.x, openMapArea.y + noticeRoom, openMapArea.width,
                                              Math.max(0, openMapArea.height - noticeRoom))
    readonly property real _margin: ScreenTools.defaultFontPixelWidth
    // Room the map's scale and notes take at the bottom left.
    readonly property real _mapNotesHeight: flightMap ? flightMap.bottomLeftNotesHeight : 0
    readonly property bool inFlight: controller !== null && controller.missionStatus === MorvikMissionController.InFlight
    // The vehicle flies the mission last uploaded, also while it is edited:
    // "Stop mission" stays offered.
    readonly property bool missionFlying: controller !== null && controller.missionFlying === true
    readonly property bool isMapping: missionType === MorvikMissionController.MappingPolygonType
                                      || missionType === MorvikMissionController.MappingCircleType
                                      || missionType === MorvikMissionController.MappingCorridorScanType

    // Sizes of the missions made at a tapped point, m: the side of a
    // mapping square, the radius of a fence circle, the exam's reference.
    readonly property real defaultMappingSize: 200
    readonly property real defaultFenceRadius: 100
    readonly property real defaultExamSize:    500
    readonly property real defaultWaypointSize: 100

    // What the next tap on the map does: "" (nothing), "mapping", "waypoint",
    // "route", "fence", "exam", "placemark", "polygon", "line".
    property string pickKind: ""
    property var    routePoints: []

    property alias missionListVisible: _missionList.visible

    function _tapCoordinate(x, y) {
        return map ? map.toCoordinate(Qt.point(x, y), false) : QtPositioning.coordinate()
    }

    // Answers a tap while a pick is pending.
    function pickAt(coordinate) {
        if (!coordinate || !coordinate.isValid) {
            return
        }
        switch (pickKind) {
        case "mapping":  controller.createDefaultMappingAreaMission(coordinate, defaultMappingSize); break
        case "waypoint":
            controller.createDefaultWaypointMission(coordinate, defaultWaypointSize)
            _newRouteView.show([coordinate])
            break
        case "fence":    controller.createDefaultGeoFencetMission(coordinate, defaultFenceRadius); break
        case "exam":     controller.createDefaultTeachMission(coordinate, defaultExamSize); break
        case "polygon":  itemManager.addPolygon(coordinate, defaultMappingSize); break
        case "line":     itemManager.addLine(coordinate, defaultMappingSize); break
        case "placemark":
            _placeMarkEditor.openNew(coordinate)
            break
        case "route":
            var points = routePoints.slice()
            points.push(coordinate)
            routePoints = points
            return      // the route goes on until "Finish"
        }
        pickKind = ""
    }

    // Opening a route's editor lays its panel at the right over the map: a
    // route that lay there (one read back from the vehicle is fitted beside
    // the mission list only) moves into the map the panels leave open, as a
    // new route does. Leaving it brings the terrain chart back in the bottom
    // middle, over the part of the map the editor's tools left open: the
    // route, when the map shows it whole, moves above the chart. A route
    // already in the open map stays where it is. While the map shows only a
    // part of the route (zoomed in on a long one) with the selected waypoint
    // in it, that waypoint is the one to edit: it alone is kept in the open
    // map, at the zoom chosen, where its handle can take it; the view does
    // not zoom out to the whole route.
    onEditingChanged: {
        // (The mission may have gone before its type is updated.)
        if (!mission || missionType !== MorvikMissionController.WayPointType || _newRouteView.points.length > 0) {
            return
        }
        var points = []
        if (mission.takeoffCoordinate && mission.takeoffCoordinate.isValid) {
            points.push(mission.takeoffCoordinate)
        }
        var waypoints = mission.wayPointsModel
        for (var i = 0; i < waypoints.length; i++) {
            if (waypoints[i] && waypoints[i].isValid) {
                points.push(waypoints[i])
            }
        }
        if (!editing) {
            // Leaving it: a route the map shows whole is kept clear of the
            // chart; the part of a long one looked at stays as it is.
            if (points.length > 0 && points.every(_inMapView)) {
                _newRouteView.show(points, true)
            }
            return
        }
        var selected = _selectedInPartOfRoute(waypoints, points)
        if (selected) {
            _newRouteView.show([selected])
        } else if (points.length > 0) {
            _newRouteView.show(points)
        }
    }

    // Whether the map's view holds coordinate.
    function _inMapView(coordinate) {
        var p = map ? map.fromCoordinate(coordinate, false) : Qt.point(NaN, NaN)
        return p.x >= 0 && p.y >= 0 && p.x <= map.width && p.y <= map.height
    }

    // The selected waypoint of waypoints when the map's view holds it but
    // not every one of points, else null.
    function _selectedInPartOfRoute(waypoints, points) {
        var index = mission ? mission.selectedWayPointIndex : -1
        if (!map || index < 0 || index >= waypoints.length || !waypoints[index] || !waypoints[index].isValid) {
            return null
        }
        if (!_inMapView(waypoints[index])) {
            return null
        }
        for (var i = 0; i < points.length; i++) {
            if (!_inMapView(points[i])) {
                return waypoints[index]
            }
        }
        return null
    }

    function finishRoute() {
        var points = routePoints
        routePoints = []
        pickKind = ""
        if (points.length > 0) {
            controller.createWaypointMission(points)
            _newRouteView.show(points)
        }
    }

    function cancelPick() {
        routePoints = []
        pickKind = ""
    }

    // Leaves the edit: asks first when the mission has unsaved changes.
    function requestExitEdit() {
        if (mission && mission.missionStatus === MorvikMission.EdittingNotSaved) {
            _exitDialog.open()
        } else {
            controller.saveMissionEdit()
        }
    }

    // "Load mission from vehicle": the read-back becomes the current mission,
    // so an edit in progress ends first. With unsaved changes it asks, as
    // "Exit" does; without, the edit ends as "Exit" ends it.
    function requestLoadFromVehicle() {
        if (editing && mission.missionStatus === MorvikMission.EdittingNotSaved) {
            _loadFromVehicleDialog.open()
            return
        }
        if (editing) {
            controller.saveMissionEdit()
        }
        controller.loadMissionFromVehicle()
    }

    // Leaves the edit without saving. Only a mapping-area mission can be put
    // back as it was; the others leave the edit with their changes unsaved
    // (the mission stays marked so, its file untouched).
    function discardEdit() {
        controller.cancelMissionEdit()
        if (editing) {
            controller.missionStatus = MorvikMissionController.Saved
        }
    }

    // A press of a motor-output button; a press for every vehicle asks first.
    function pressMotorButton(button) {
        if (_allVehicles.checked) {
            _motorConfirm.button = button
            _motorConfirm.open()
        } else {
            button.buttonClick(false)
        }
    }

    function vehicleNames() {
        var names = []
        var vehicles = Vantora.multiVehicleManager ? Vantora.multiVehicleManager.vehicles : null
        for (var i = 0; vehicles && i < vehicles.count; i++) {
            names.push(qsTr("Vehicle") + " " + vehicles.get(i).id)
        }
        return names.join(", ")
    }

    // The Delete key takes the selected waypoint out of the route being
    // edited. A text field with the focus keeps the key for its text, and a
    // dialog over the page keeps it too.
    Shortcut {
        objectName: "waypointDeleteShortcut"
        sequence:   "Delete"
        enabled:    root.visible && root.editing && root.missionType === MorvikMissionController.WayPointType
                    && root.mission.selectedWayPointIndex >= 0 && root.mission.selectedWayPointIndex < root.mission.wayPoints.count
                    && !root._typing && !_exitDialog.opened && !_loadFromVehicleDialog.opened
        onActivated: root.mission.removeWaypoint(root.mission.selectedWayPointIndex)
    }
    // The focus is in a field that takes text.
    readonly property bool _typing: {
        var item = root.Window.activeFocusItem
        return item !== null && item !== undefined && item.cursorPosition !== undefined && !item.readOnly
    }

    // The map turns with the controller's rotation angle.
    Binding {
        target:     root.map
        property:   "bearing"
        value:      root.controller ? root.controller.mapRotationAngle : 0
        when:       root.map !== null && root.controller !== null
        restoreMode: Binding.RestoreBindingOrValue
    }

    // ---- Map layers
    MorvikMapItems {
        objectName: "morvikMapItems"
        map:        root.map
        controller: root.controller
    }

    // The map-item manager's reference polygons and lines.
    MorvikMapItemsVisual {
        objectName: "morvikMapItemsVisual"
        map:        root.map
        manager:    root.itemManager
    }

    // Local terrain files shown on the map.
    Repeater {
        model: Vantora.morvikTerrainController ? Vantora.morvikTerrainController.terrainFiles : null
        delegate: MorvikMapObject {
            map: root.map
            readonly property var terrainFile: object
            readonly property int fileIndex: index
            component: Component {
                MapPolygon {
                    objectName:     "terrainFileOutline_" + fileIndex
                    // The file may go before this item does.
                    path:           terrainFile && terrainFile.coverAreaCoordPath ? terrainFile.coverAreaCoordPath : []
                    visible:        terrainFile ? terrainFile.visibleOnmap === true : false
                    color:          "transparent"
                    border.color:   "#d97706"
                    border.width:   1
                    z:              Vantora.zOrderMapItems - 3
                }
            }
        }
    }

    // Place marks.
    Repeater {
        model: root.controller ? root.controller.placeMarks : null
        delegate: MorvikMapObject {
            map: root.map
            readonly property var mark: object
            readonly property int markIndex: index
            component: Component {
                MapQuickItem {
                    objectName:     "placeMark_" + markIndex
                    coordinate:     mark && mark.coord ? mark.coord : QtPositioning.coordinate()
                    anchorPoint.x:  sourceItem.width / 2
                    anchorPoint.y:  sourceItem.height
                    z:              Vantora.zOrderMapItems
                    sourceItem: Column {
                        MorvikMapText {
                            objectName: "placeMarkName_" + markIndex
                            text:       mark && mark.name ? mark.name : ""
                            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                        }
                        Rectangle {
                            width: ScreenTools.defaultFontPixelHeight; height: width; radius: width / 2
                            color: "#f43f5e"; border.color: "white"
                            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                            MouseArea {
                                anchors.fill:   parent
                                drag.target:    mark && mark.dragAvailable ? parent : null
                                onClicked:      _placeMarkEditor.openEdit(markIndex, mark)
                                onReleased: {
                                    if (mark.dragAvailable && root.map) {
                                        var point = parent.mapToItem(root.map, parent.width / 2, parent.height / 2)
                                        mark.coord = root.map.toCoordinate(point, false)
                                        parent.x = 0
                                        parent.y = 0
                                        root.controller.savePlaceMarksList()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The chosen flight value beside the active vehicle. Position and text
    // are read on the ticks of the clock that sends the vehicles' batched
    // values (the position on every tick, as the vehicle's own map item; the
    // text on every second, five times a second), not on every message.
    MorvikMapObject {
        map: root.activeVehicle ? root.map : null
        component: Component {
            MapQuickItem {
                id:             _valueLabel
                objectName:     "vehicleValueLabel"
                coordinate:     QtPositioning.coordinate()
                anchorPoint.x:  -ScreenTools.defaultFontPixelHeight
                anchorPoint.y:  sourceItem.height / 2
                z:              Vantora.zOrderVehicles + 1

                property int _ticks: 0

                function _refresh(withText) {
                    var v = root.activeVehicle
                    var c = v ? v.coordinate : QtPositioning.coordinate()
                    coordinate = c.isValid ? QtPositioning.coordinate(c.latitude, c.longitude, c.altitude) : QtPositioning.coordinate()
                    if (withText) {
                        _valueText.text = root._vehicleValueText()
                    }
                }

                Component.onCompleted: _refresh(true)

                Connections {
                    target: root
                    function onActiveVehicleChanged() { _valueLabel._refresh(true) }
                }
                Connections {
                    target: _functionTools
                    function onShowOnMapIndexChanged() { _valueLabel._refresh(true) }
                }
                Connections {
                    target:     FactGroupClock
                    enabled:    root.activeVehicle !== null
                    function onTicked() {
                        _valueLabel._ticks++
                        _valueLabel._refresh(_valueLabel._ticks % 2 === 0)
                    }
                }

                sourceItem: MorvikMapText {
                    id:     _valueText
                    // A click on the value adds no waypoint under it.
                    MouseArea { anchors.fill: parent }
                }
            }
        }
    }

    function _vehicleValueText() {
        var v = activeVehicle
        if (!v) {
            return ""
        }
        switch (_functionTools.showOnMapIndex) {
        case 0: return v.altitudeRelative.rawValue.toFixed(1) + qsTr(" m")
        case 1: return v.altitudeAMSL.rawValue.toFixed(1) + qsTr(" m")
        case 2: return v.groundSpeed.rawValue.toFixed(1) + qsTr(" M/S")
        case 3: return Math.max(0, v.climbRate.rawValue).toFixed(1) + qsTr(" M/S")
        case 4: return Math.max(0, -v.climbRate.rawValue).toFixed(1) + qsTr(" M/S")
        case 5: return Math.sqrt(Math.pow(v.groundSpeed.rawValue, 2) + Math.pow(v.climbRate.rawValue, 2)).toFixed(1) + qsTr(" M/S")
        }
        return ""
    }

    // ---- Taps on the map
    // Both areas lie inside the map, under its items and under everything
    // laid over it: a tap on a waypoint marker reaches the marker (which
    // selects it), a tap on a control over the map (its zoom buttons, the
    // map tools, the panels, the terrain chart) reaches that control, and
    // only a tap on open map lands here. The map still pans by a drag.
    MouseArea {
        objectName:     "missionPickArea"
        parent:         root.map ? root.map : root
        anchors.fill:   parent
        z:              1
        enabled:        root.map !== null && root.pickKind !== ""
        visible:        enabled
        cursorShape:    Qt.CrossCursor
        onClicked:      root.pickAt(root._tapCoordinate(mouse.x, mouse.y))
    }

    // A tap on open map adds a waypoint to the waypoint mission being edited.
    // A tap on the route's line adds none: the new waypoint would go to the
    // end of the route, far from the leg that was tapped (the line is the
    // route itself, not open map).
    MouseArea {
        objectName:     "waypointAddArea"
        parent:         root.map ? root.map : root
        anchors.fill:   parent
        z:              1
        enabled:        root.map !== null && root.pickKind === "" && root.editing
                        && root.missionType === MorvikMissionController.WayPointType && _waypointTool.addByClick
        visible:        enabled
        cursorShape:    Qt.CrossCursor
        onClicked: {
            if (root._onRouteLine(mouse.x, mouse.y)) {
                return
            }
            var c = root._tapCoordinate(mouse.x, mouse.y)
            if (c.isValid) {
                root.mission.appendWaypoint(QtPositioning.coordinate(c.latitude, c.longitude, root.mission.flightAlt))
            }
        }
    }

    // How far from the middle of the route's line (3 px wide) a tap still
    // counts as one on the line, px.
    readonly property real _routeLineReach: ScreenTools.defaultFontPixelHeight / 3

    // True when the point (in the map's coordinates) lies on the line of
    // the edited route: from the take-off point through every waypoint.
    function _onRouteLine(x, y) {
        if (!map || !mission || missionType !== MorvikMissionController.WayPointType) {
            return false
        }
        var points = []
        if (mission.takeoffCoordinate && mission.takeoffCoordinate.isValid) {
            points.push(mission.takeoffCoordinate)
        }
        var waypoints = mission.wayPointsModel
        for (var i = 0; i < waypoints.length; i++) {
            if (waypoints[i].isValid) {
                points.push(waypoints[i])
            }
        }
        var from = null
        for (var j = 0; j < points.length; j++) {
            var to = map.fromCoordinate(points[j], false)
            if (isNaN(to.x) || isNaN(to.y)) {
                from = null
                continue
            }
            if (from && _distanceToSegment(x, y, from, to) <= _routeLineReach) {
                return true
            }
            from = to
        }
        return false
    }

    function _distanceToSegment(x, y, a, b) {
        var dx = b.x - a.x
        var dy = b.y - a.y
        var lengthSquared = dx * dx + dy * dy
        var t = lengthSquared > 0 ? Math.max(0, Math.min(1, ((x - a.x) * dx + (y - a.y) * dy) / lengthSquared)) : 0
        return Math.sqrt(Math.pow(x - (a.x + t * dx), 2) + Math.pow(y - (a.y + t * dy), 2))
    }

    // A route made on the map opens its editor at the right, over the part
    // of the map where its points may lie. The map then moves (and zooms
    // out when the route is larger than the room) so that the whole route
    // lies in the open map beside the panels and below the notice room.
    // The panels and the strip settle over the next frames: while they do
    // (a second), and while the new route is still the one edited, the
    // route is kept there as the open map changes. A route whose edit
    // ended is kept so while it is not edited again.
    Item {
        id:         _newRouteView
        objectName: "newRouteView"

        property var  points:    []
        property var  mission:   null
        property bool afterEdit: false

        // afterEdit: the route's edit has just ended (its panels go).
        function show(coordinates, afterEdit) {
            // Copies: a coordinate read from a mission's property refers to
            // that mission, which a read-back or "Don't save" may delete
            // while the route is still kept in view.
            var copies = []
            for (var i = 0; i < coordinates.length; i++) {
                var c = coordinates[i]
                if (c && c.isValid) {
                    copies.push(QtPositioning.coordinate(c.latitude, c.longitude, c.altitude))
                }
            }
            points = copies
            mission = root.mission
            _newRouteView.afterEdit = afterEdit === true
            Qt.callLater(fit)
            _settling.restart()
        }

        // The points' bounds in the map's coordinates; null for none.
        function _bounds(map) {
            var bounds = null
            for (var i = 0; i < points.length; i++) {
                var p = map.fromCoordinate(points[i], false)
                if (isNaN(p.x) || isNaN(p.y)) {
                    continue
                }
                if (!bounds) {
                    bounds = { "left": p.x, "right": p.x, "top": p.y, "bottom": p.y }
                } else {
                    bounds.left = Math.min(bounds.left, p.x)
                    bounds.right = Math.max(bounds.right, p.x)
                    bounds.top = Math.min(bounds.top, p.y)
                    bounds.bottom = Math.max(bounds.bottom, p.y)
                }
            }
            return bounds
        }

        function fit() {
            var map = root.map
            if (root.editing === afterEdit || root.mission !== mission) {
                points = []
            }
            if (!map || points.length === 0) {
                return
            }
            // A handle is drawn around its point: half of it and a margin.
            var pad = root.routeMargin
            var room = root.routeArea
            var area = map.mapFromItem(root, room.x + pad, room.y + pad, Math.max(0, room.width - 2 * pad), Math.max(0, room.height - 2 * pad))
            var bounds = _bounds(map)
            if (!bounds || (bounds.left >= area.x && bounds.right <= area.x + area.width
                            && bounds.top >= area.y && bounds.bottom <= area.y + area.height)) {
                return
            }
            var scale = Math.min(area.width / Math.max(1, bounds.right - bounds.left),
                                 area.height / Math.max(1, bounds.bottom - bounds.top))
            if (scale > 0 && scale < 1) {
                map.zoomLevel = Math.max(map.minimumZoomLevel, map.zoomLevel + Math.log(scale) / Math.LN2)
                bounds = _bounds(map)
                if (!bounds) {
                    return
                }
            }
            var shiftX = (bounds.left + bounds.right) / 2 - (area.x + area.width / 2)
            var shiftY = (bounds.top + bounds.bottom) / 2 - (area.y + area.height / 2)
            var center = map.toCoordinate(Qt.point(map.width / 2 + shiftX, map.height / 2 + shiftY), false)
            if (center.isValid) {
                map.center = center
            }
        }

        Timer {
            id:             _settling
            interval:       1000
            onTriggered: {
                _newRouteView.points = []
                _newRouteView.mission = null
            }
        }
        Connections {
            target: root
            function onRouteAreaChanged() {
                if (_newRouteView.points.length > 0) {
                    _newRouteView.fit()
                }
            }
        }
    }

    // ---- Mission list (left)
    MorvikMissionList1 {
        id:             _missionList
        objectName:     "missionList"
        visible:        _listToggle.checked
        anchors.left:   parent.left
        anchors.top:    _topStrip.bottom
        anchors.margins: ScreenTools.defaultFontPixelWidth
        // Narrower in a small window, where the guided actions and the panel
        // of an edited mission need the room beside it.
        width:          Math.min(ScreenTools.defaultFontPixelWidth * 42, parent.width * 0.3)
        // Down to the telemetry bar or the map's scale and notes at most.
        height:         Math.min(parent.height * 0.7, ScreenTools.defaultFontPixelHeight * 40,
                                 parent.height - y - Math.max(root.bottomInset, root._mapNotesHeight) - root._margin)
        controller:     root.controller
        flightMap:      root.flightMap
        z:              Vantora.zOrderWidgets
        onPickRequested: {
            root.routePoints = []
            root.pickKind = kind
        }
        onLoadFromVehicleRequested: root.requestLoadFromVehicle()
    }

    // ---- The panel of the mission being edited (right)
    Rectangle {
        id:             _settingPanel
        objectName:     "missionSettingPanel"
        visible:        root.editing
        anchors.right:  parent.right
        anchors.top:    parent.top
        anchors.margins: ScreenTools.defaultFontPixelWidth
        width:          ScreenTools.defaultFontPixelWidth * 50
        // Its name, Save and Exit, and a few rows of its settings, or as
        // many as the settings ask to keep in view (a waypoint's position).
        readonly property real minimumHeight: Math.max(ScreenTools.defaultFontPixelHeight * 6,
                                                       _settingHeader.implicitHeight + ScreenTools.defaultFontPixelWidth + _settingColumn.spacing
                                                       + (_settingLoader.item && _settingLoader.item.minimumHeight ? _settingLoader.item.minimumHeight : 0))
        // Down to above the map's zoom buttons and the telemetry bar; the
        // waypoint tools take the lower part of that column when there is
        // no room for them beside it.
        readonly property real bottomEdge: parent.height - Math.max(ScreenTools.defaultFontPixelHeight * 6, root.bottomInset + ScreenTools.defaultFontPixelWidth)
        height:         (_waypointTool.visible && !_waypointTool.beside ? _waypointTool.y - root._margin : bottomEdge) - y
        color:          "#e0202020"
        radius:         4
        z:              Vantora.zOrderWidgets + 1

        // Clicks and wheel turns between the controls stay with the panel:
        // the map below would add a waypoint or zoom.
        DeadMouseArea { anchors.fill: parent }

        ColumnLayout {
            id:                 _settingColumn
            anchors.fill:       parent
            anchors.margins:    ScreenTools.defaultFontPixelWidth / 2

            RowLayout {
                id: _settingHeader
                VntLabel {
                    objectName:         "missionNameLabel"
                    text:               root.mission ? root.mission.name : ""
                    color:              "white"
                    font.bold:          true
                    elide:              Text.ElideRight
                    Layout.fillWidth:   true
                }
                VntButton {
                    objectName: "missionSaveButton"
                    text:       qsTr("Save")
                    onClicked:  root.controller.saveMissionEdit()
                }
                VntButton {
                    objectName: "missionExitButton"
                    text:       qsTr("Exit")
                    onClicked:  root.requestExitEdit()
                }
            }

            // A short panel (a small window, the waypoint tools under it)
            // scrolls the settings rather than squeeze them below a usable
            // height; the name, Save and Exit stay in view.
            Flickable {
                id:                 _settingScroll
                objectName:         "missionSettingScroll"
                Layout.fillWidth:   true
                Layout.fillHeight:  true
                clip:               true
                contentWidth:       width
                contentHeight:      _settingLoader.item && _settingLoader.item.scrollsItself
                                    ? height : Math.max(height, ScreenTools.defaultFontPixelHeight * 14)
                interactive:        contentHeight > height
                boundsBehavior:     Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    id:     _settingScrollBar
                    policy: _settingScroll.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                Loader {
                    id:                 _settingLoader
                    objectName:         "missionSettingLoader"
                    width:              _settingScroll.width - (_settingScroll.interactive ? _settingScrollBar.width : 0)
                    height:             _settingScroll.contentHeight
                    active:             root.editing
                    sourceComponent: {
                        if (root.isMapping) {
                            return _mappingSetting
                        }
                        switch (root.missionType) {
                        case MorvikMissionController.WayPointType: return _waypointSetting
                        case MorvikMissionController.FenceType:    return _fenceSetting
                        case MorvikMissionController.TeachType:    return _teachSetting
                        }
                        return null
                    }
                }
            }
        }
    }

    Component { id: _mappingSetting;  MorvikMissionSetting  { objectName: "mappingSetting";  mission: root.mission } }
    Component { id: _waypointSetting; MorvikWaypointSetting { objectName: "waypointSetting"; mission: root.mission } }
    Component { id: _teachSetting;    MorvikTeachSetting    { objectName: "teachSetting";    mission: root.mission } }
    Component { id: _fenceSetting;    MorvikGeoFenceSetting { objectName: "fenceSetting";    mission: root.mission; mapCenter: root.map ? root.map.center : undefined } }

    // The waypoint tools over the map while a waypoint mission is edited.
    Rectangle {
        id:             _waypointTool
        objectName:     "waypointMapTool"
        visible:        root.editing && root.missionType === MorvikMissionController.WayPointType
        // Beside the settings panel, at the bottom of the map, when it fits
        // between that panel and the controls at the left, and under the top
        // strip, and still leaves open map between them for the route (where
        // waypoints are added by a click); else under the settings, in the
        // panel's column.
        readonly property real _besideWidth: _waypointToolColumn.implicitWidth + ScreenTools.defaultFontPixelWidth * 2
        readonly property real _openWidth: ScreenTools.defaultFontPixelWidth * 30
        readonly property bool beside: _settingPanel.x - root._margin - _besideWidth
                                       >= Math.max(root.leftPanelRight, root.leftControlsRight) + root._margin + _openWidth
                                       && _fullHeight <= _settingPanel.bottomEdge - root.topStripBottom - root._margin
        x:              beside ? _settingPanel.x - root._margin - width : _settingPanel.x
        y:              _settingPanel.bottomEdge - height
        width:          beside ? _besideWidth : _settingPanel.width
        // Under the settings it leaves them a few rows and scrolls the rest.
        readonly property real _fullHeight: _waypointToolColumn.implicitHeight + ScreenTools.defaultFontPixelHeight / 2
        height:         beside ? _fullHeight
                               : Math.max(ScreenTools.defaultFontPixelHeight * 3,
                                          Math.min(_fullHeight, _settingPanel.bottomEdge - _settingPanel.y - _settingPanel.minimumHeight - root._margin))
        color:          "#d0202020"
        radius:         4
        z:              Vantora.zOrderWidgets

        property bool addByClick: true

        // Also the gap to the settings panel (above it, or to its right):
        // the two are one column of the route's editor, and a wheel turned
        // over it from one to the other zoomed the map in between.
        DeadMouseArea {
            objectName:             "waypointMapToolSurface"
            anchors.fill:           parent
            anchors.topMargin:      _waypointTool.beside ? 0 : -root._margin
            anchors.rightMargin:    _waypointTool.beside ? -root._margin : 0
        }

        Flickable {
            id:                 _waypointToolScroll
            objectName:         "waypointToolScroll"
            anchors.fill:       parent
            anchors.leftMargin: ScreenTools.defaultFontPixelWidth
            anchors.rightMargin: ScreenTools.defaultFontPixelWidth / 2
            anchors.topMargin:  ScreenTools.defaultFontPixelHeight / 4
            anchors.bottomMargin: ScreenTools.defaultFontPixelHeight / 4
            clip:               true
            contentWidth:       width
            contentHeight:      _waypointToolColumn.implicitHeight
            interactive:        contentHeight > height
            boundsBehavior:     Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                id:     _waypointToolScrollBar
                policy: _waypointToolScroll.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            // A field that takes the focus (Tab from one to the next) comes
            // wholly into view: a short box shows a few rows only.
            MorvikFocusReveal {
                flickable:  _waypointToolScroll
                content:    _waypointToolColumn
            }

            ColumnLayout {
                id: _waypointToolColumn
                width:  _waypointToolScroll.width - (_waypointToolScroll.interactive ? _waypointToolScrollBar.width : 0)
                VntCheckBox {
                    objectName: "waypointAddByClick"
                    text:       qsTr("Single click on map to add waypoint")
                    textColor:  "white"
                    checked:    _waypointTool.addByClick
                    onClicked:  _waypointTool.addByClick = checked
                }
                // Add beside the tool's name, not under its fields: in view
                // also when the panel is short, under a waypoint's settings.
                RowLayout {
                    VntLabel { text: qsTr("Adjust/Add waypoint from last waypoint"); color: "white"; Layout.fillWidth: true }
                    VntButton {
                        objectName: "waypointToolAdd"
                        text:       qsTr("Add")
                        onClicked:  root.mission.addWaypoint(root.mission.waypointCount, _toolAngle.value, _toolDistance.value)
                    }
                }
                // One field a row: side by side with the button, a narrow
                // panel cut their labels down to a letter or two.
                MorvikValueField { id: _toolAngle; objectName: "waypointToolAngle"; Layout.fillWidth: true; label: qsTr("Angle:"); unit: qsTr(" °"); value: 0; onEdited: _toolAngle.value = value }
                MorvikValueField { id: _toolDistance; objectName: "waypointToolDistance"; Layout.fillWidth: true; label: qsTr("Distance:"); unit: qsTr(" m"); value: 50; onEdited: _toolDistance.value = value }
                RowLayout {
                    VntLabel { text: qsTr("Adjust current waypoint to : "); color: "white" }
                    VntButton {
                        objectName: "waypointToolAdjust"
                        text:       qsTr("Adjust")
                        enabled:    root.mission !== null && root.mission.selectedWayPointIndex >= 0
                        onClicked:  root.mission.adjustWaypoint(root.mission.selectedWayPointIndex, _toolAngle.value, _toolDistance.value)
                    }
                }
                MorvikValueField {
                    objectName: "waypointToolTakeoffAlt"
                    label: qsTr("Takeoff altitude: "); unit: qsTr(" m")
                    value: root.mission && root.missionType === MorvikMissionController.WayPointType ? root.mission.takeoffAlt : NaN
                    onEdited: root.mission.takeoffAlt = value
                }
                // Above home, named in a route with other references.
                MorvikAltitudeReference {
                    objectName: "waypointToolTakeoffAltReference"
                    color:      "white"
                    frame:      3
                    nameHome:   root.mission && root.mission.heightsAboveHome !== undefined ? !root.mission.heightsAboveHome : false
                }
                MorvikValueField {
                    objectName: "waypointToolReturnAlt"
                    label: qsTr("Return altitude: "); unit: qsTr(" m")
                    value: root.mission && root.missionType === MorvikMissionController.WayPointType ? root.mission.returnAlt : NaN
                    onEdited: root.mission.returnAlt = value
                }
                MorvikAltitudeReference {
                    objectName: "waypointToolReturnAltReference"
                    color:      "white"
                    // Another type's mission (while the type changes) has none.
                    frame:      root.mission && root.mission.returnAltFrame !== undefined ? root.mission.returnAltFrame : 3
                    nameHome:   root.mission && root.mission.heightsAboveHome !== undefined ? !root.mission.heightsAboveHome : false
                }
            }
        }
    }

    // ---- Top strip: mission list, map tools, status lines, motor buttons,
    // the prompt of a pending pick
    // Taps between its controls, on its status lines and on a control that
    // is disabled stay with the strip: the map below would add a waypoint.
    // It covers the strip's shown controls only: a hidden one (the prompt
    // once the pick is over, "Stop mission" on the ground) keeps the place
    // it had, where there is open map now.
    readonly property rect _stripShown: {
        var left = Infinity
        var top = Infinity
        var right = -Infinity
        var bottom = -Infinity
        for (var i = 0; i < _topStrip.children.length; i++) {
            var child = _topStrip.children[i]
            if (child.visible && child.width > 0 && child.height > 0) {
                left = Math.min(left, child.x)
                top = Math.min(top, child.y)
                right = Math.max(right, child.x + child.width)
                bottom = Math.max(bottom, child.y + child.height)
            }
        }
        return left < right ? Qt.rect(left, top, right - left, bottom - top) : Qt.rect(0, 0, 0, 0)
    }
    DeadMouseArea {
        objectName: "topStripBackground"
        x:          _topStrip.x + root._stripShown.x
        y:          _topStrip.y + root._stripShown.y
        width:      root._stripShown.width
        height:     root._stripShown.height
        z:          _topStrip.z
    }
    // Wraps onto a further line rather than run under the panels at the
    // right (the edited mission's, the fly view's instruments).
    // Its controls and boxes are sized in whole pixels, so that each one
    // starts on a whole pixel: at a fraction of one, the window's repaint of
    // a neighbour took the control's edge with it (the right edge of "Map
    // tools" was gone under the "Map rotate angle" box).
    Flow {
        id:                 _topStrip
        objectName:         "topStrip"
        anchors.left:       parent.left
        anchors.top:        parent.top
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        width:              Math.max(ScreenTools.defaultFontPixelWidth * 20,
                                     Math.min(root.editPanelsLeft, root.rightControlsLeft, root.sliderLeft) - x - root._margin)
        spacing:            Math.round(ScreenTools.defaultFontPixelWidth / 2)
        z:                  Vantora.zOrderWidgets

        VntButton {
            id:             _listToggle
            objectName:     "missionListToggle"
            text:           qsTr("Missions")
            checkable:      true
            width:          Math.ceil(implicitWidth)
            height:         Math.ceil(implicitHeight)
        }
        // A click leaves the keyboard where it was (a field of the edited
        // route, say): the menu, and a dialog one of its tools opens, give
        // it back there as they close. Tab still reaches the button.
        VntButton {
            objectName:     "mapToolsButton"
            text:           qsTr("Map tools")
            focusPolicy:    Qt.TabFocus
            width:          Math.ceil(implicitWidth)
            height:         Math.ceil(implicitHeight)
            onClicked:      _mapToolsMenu.popup()
        }
        VntButton {
            objectName: "stopMissionButton"
            visible:    root.missionFlying
            text:       qsTr("Stop mission")
            width:      Math.ceil(implicitWidth)
            height:     Math.ceil(implicitHeight)
            onClicked:  _stopConfirm.open()
        }
        Rectangle {
            objectName: "mapStatusBox"
            color:  "#b0202020"
            radius: 3
            width:  Math.ceil(_statusColumn.implicitWidth + ScreenTools.defaultFontPixelWidth)
            height: Math.ceil(_statusColumn.implicitHeight + 4)
            ColumnLayout {
                id: _statusColumn
                anchors.centerIn: parent
                spacing: 0
                // The legs answered so far; when the query failed (no
                // elevation service and no local elevation file for the
                // route) it says so rather than counting on.
                VntLabel {
                    objectName: "terrainQueryText"
                    readonly property bool failed: visible && root.mission.terrainQueryFailed === true
                    color:      failed ? "orange" : "white"
                    visible:    root.mission !== null && root.mission.terrainDataQueryCount !== undefined
                    text:       qsTr("Terrain query: ") + (!visible ? "" : failed ? qsTr("terrain unavailable")
                                                                     : root.mission.terrainDataRecieveCount + "/" + root.mission.terrainDataQueryCount)
                }
                RowLayout {
                    VntLabel { text: qsTr("Map rotate angle: "); color: "white" }
                    VntTextField {
                        objectName:     "mapRotateField"
                        Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 7
                        text:           root.controller ? root.controller.mapRotationAngle.toFixed(0) : "0"
                        onEditingFinished: {
                            var angle = parseFloat(text)
                            if (!isNaN(angle)) {
                                root.controller.mapRotationAngle = angle
                            }
                        }
                    }
                }
            }
        }

        // Motor-output buttons.
        Row {
            spacing: 4
            Repeater {
                model: root.controller ? root.controller.motorOutputs : null
                delegate: VntButton {
                    objectName: "motorButton_" + index
                    width:      Math.ceil(implicitWidth)
                    height:     Math.ceil(implicitHeight)
                    text:       object.name
                    enabled:    root.activeVehicle !== null
                    onClicked:  root.pressMotorButton(object)
                }
            }
        }
        Rectangle {
            color:  "#b0202020"
            radius: 3
            width:  Math.ceil(_motorRow.implicitWidth + ScreenTools.defaultFontPixelWidth)
            height: Math.ceil(_motorRow.implicitHeight + 4)
            RowLayout {
                id: _motorRow
                anchors.centerIn: parent
                VntButton {
                    objectName: "motorAddButton"
                    text:       qsTr("Add button")
                    onClicked:  root.controller.addMotorControlButton()
                }
                VntButton {
                    objectName: "motorSettingButton"
                    text:       qsTr("Button setting")
                    enabled:    root.controller !== null && root.controller.motorOutputs.count > 0
                    onClicked:  _motorSettingPopup.open()
                }
                VntCheckBox {
                    id:         _allVehicles
                    objectName: "motorAllVehicles"
                    text:       qsTr("All vehicles")
                    textColor:  "white"
                }
            }
        }

        // The prompt while a tap is awaited, with its Finish and Cancel: in
        // the strip, off the map where the taps go (a prompt over the map
        // took the tap meant for the point under it, and its Cancel ended
        // the pick). Last in the strip, so that the controls before it stay
        // where they were.
        Rectangle {
            objectName:     "pickPrompt"
            visible:        root.pickKind !== ""
            width:          Math.ceil(_pickRow.implicitWidth + ScreenTools.defaultFontPixelWidth)
            height:         Math.ceil(_pickRow.implicitHeight + 4)
            color:          "#d0202020"
            radius:         3
            DeadMouseArea { anchors.fill: parent }
            RowLayout {
                id: _pickRow
                anchors.centerIn: parent
                Image {
                    source:             "qrc:/src/FlightDisplay/images/handCliack.svg"
                    sourceSize.height:  ScreenTools.defaultFontPixelHeight * 1.5
                }
                VntLabel {
                    color: "white"
                    text: root.pickKind === "route"
                          ? qsTr("Click on map to add route points") + " (" + root.routePoints.length + ")"
                          : qsTr("Click on map to place it")
                }
                VntButton {
                    objectName: "routeFinish"
                    visible:    root.pickKind === "route"
                    enabled:    root.routePoints.length > 0
                    text:       qsTr("Finish")
                    onClicked:  root.finishRoute()
                }
                VntButton {
                    objectName: "pickCancel"
                    text:       qsTr("Cancel")
                    onClicked:  root.cancelPick()
                }
            }
        }
    }

    // ---- Terrain chart (bottom centre)
    TerrainChartWidget {
        id:                         _terrainChart
        objectName:                 "terrainChartWidget"
        // The waypoint tools take the bottom of the map while a route is edited.
        visible:                    root.activeVehicle !== null && !_waypointTool.visible
        anchors.bottom:             parent.bottom
        anchors.bottomMargin:       Math.max(ScreenTools.defaultFontPixelHeight * 2, root.bottomInset + ScreenTools.defaultFontPixelWidth)
        // In the middle of the map, or of the room between the controls at
        // the left (the mission list, the guided actions) and at the right,
        // narrower when that room is.
        readonly property real _left:   Math.max(root.leftPanelRight, root.leftControlsRight) + root._margin
        readonly property real _right:  Math.min(root.sliderLeft, root.width - ScreenTools.defaultFontPixelHeight * 3) - root._margin
        readonly property real _wanted: chartEnabled ? ScreenTools.defaultFontPixelWidth * 50
                                                     : Math.max(ScreenTools.defaultFontPixelWidth * 50, closedNoteWidth + ScreenTools.defaultFontPixelWidth * 2)
        width:                      Math.max(ScreenTools.defaultFontPixelWidth * 30, Math.min(_wanted, _right - _left))
        x:                          Math.max(_left, Math.min((root.width - width) / 2, _right - width))
        // In a low window no more than a quarter of the page, five lines at
        // least: the map above it keeps room for a notice and a route.
        height:                     _terrainChart.chartEnabled
                                    ? Math.min(ScreenTools.defaultFontPixelHeight * 9, Math.max(ScreenTools.defaultFontPixelHeight * 5, root.height / 4))
                                    : Math.max(ScreenTools.defaultFontPixelHeight * 2, closedNoteHeight + ScreenTools.defaultFontPixelHeight)
        controller:                 root.controller
        chartEnabled:               _functionTools.terrainChartEnabled
        z:                          Vantora.zOrderWidgets
    }

    // The chart covers the bottom middle of the map: the active vehicle and
    // the selected waypoint are kept above it. The map moves when one of
    // them would be drawn under the chart (the chart opens or grows, the
    // vehicle flies there, a waypoint there is selected or moved there),
    // not when the operator pans.
    Item {
        id:         _chartClearance
        objectName: "terrainChartClearance"

        readonly property var selectedWaypoint: root.mission && root.missionType === MorvikMissionController.WayPointType
                                                && root.mission.selectedWayPointIndex >= 0
                                                && root.mission.selectedWayPointIndex < root.mission.wayPoints.count
                                                ? root.mission.wayPoints.get(root.mission.selectedWayPointIndex) : null

        // Room kept between a kept point and the chart's edges: about half
        // of the largest marker (the vehicle's) and a margin.
        readonly property real clearance: ScreenTools.defaultFontPixelHeight * 3

        // Moves the map up just so far that coordinate lies clearance above
        // the chart; nothing when it does not lie under the chart.
        function keepClear(coordinate) {
            var map = root.map
            if (!map || !_terrainChart.visible || !coordinate || !coordinate.isValid) {
                return
            }
            var point = map.fromCoordinate(coordinate, false)
            var chart = map.mapFromItem(_terrainChart, 0, 0, _terrainChart.width, _terrainChart.height)
            if (isNaN(point.x) || isNaN(point.y)
                    || point.x < chart.x - clearance || point.x > chart.x + chart.width + clearance
                    || point.y < chart.y - clearance || point.y > chart.y + chart.height + clearance) {
                return
            }
            var shift = point.y - (chart.y - clearance)
            var center = map.toCoordinate(Qt.point(map.width / 2, map.height / 2 + shift), false)
            if (center.isValid) {
                var from = QtPositioning.coordinate(map.center.latitude, map.center.longitude)
                map.center = center
                root.mapKeptClear(from, QtPositioning.coordinate(map.center.latitude, map.center.longitude))
            }
        }

        function keepAllClear() {
            if (root.activeVehicle) {
                keepClear(root.activeVehicle.coordinate)
            }
            if (selectedWaypoint) {
                keepClear(selectedWaypoint.coord)
            }
        }

        onSelectedWaypointChanged: if (selectedWaypoint) { keepClear(selectedWaypoint.coord) }

        Connections {
            target: _terrainChart
            function onVisibleChanged() { _chartClearance.keepAllClear() }
            function onHeightChanged()  { _chartClearance.keepAllClear() }
            function onYChanged()       { _chartClearance.keepAllClear() }
        }
        Connections {
            target:                 root.activeVehicle
            ignoreUnknownSignals:   true
            function onCoordinateChanged() { _chartClearance.keepClear(root.activeVehicle.coordinate) }
        }
        Connections {
            target:                 _chartClearance.selectedWaypoint
            ignoreUnknownSignals:   true
            function onCoordinateChanged() { _chartClearance.keepClear(_chartClearance.selectedWaypoint.coord) }
        }
    }

    // ---- Popups
    VntMenu {
        id:         _mapToolsMenu
        objectName: "mapToolsMenu"
        VntMenuItem { objectName: "toolAddPlaceMark"; text: qsTr("Add placemark"); onTriggered: root.pickKind = "placemark" }
        VntMenuItem {
            objectName: "toolAddPodPlaceMark"
            text:       qsTr("  Add placemark with pod target coordinate  ")
            readonly property var _camera: root.activeVehicle && root.activeVehicle.cameraManager ? root.activeVehicle.cameraManager.currentCameraInstance : null
            enabled:    _camera !== null && _camera.cameraTargetCoordinate !== undefined && _camera.cameraTargetCoordinate.isValid
            onTriggered: _placeMarkEditor.openNew(_camera.cameraTargetCoordinate)
        }
        VntMenuItem { objectName: "toolDistanceMeasure"; text: qsTr("Distance measure"); enabled: root.map !== null; onTriggered: root._addRuler() }
        VntMenuItem {
            objectName: "toolAddPolygon"
            text:       qsTr("Add map polygon")
            enabled:    root.itemManager !== null
            onTriggered: root.pickKind = "polygon"
        }
        VntMenuItem {
            objectName: "toolAddLine"
            text:       qsTr("Add map line")
            enabled:    root.itemManager !== null
            onTriggered: root.pickKind = "line"
        }
        VntMenuItem {
            objectName: "toolLoadKml"
            text:       qsTr("Select KML File")
            enabled:    root.itemManager !== null
            onTriggered: _itemKmlDialog.openForLoad()
        }
        // Street map against satellite photos, for the providers that have
        // both (the controller switches the flight-map settings' map type,
        // which the map follows).
        VntMenuItem {
            objectName: "toolChangeMapType"
            readonly property var    _mapSettings: Vantora.settingsManager ? Vantora.settingsManager.flightMapSettings : null
            readonly property string _type:        _mapSettings ? _mapSettings.mapType.rawValue : ""
            readonly property bool   _toggles:     _mapSettings !== null
                                                   && ["Google", "GoogleCN", "Bing", "Mapbox", "VWorld"].indexOf(_mapSettings.mapProvider.rawValue) >= 0
            text:       _type === "Satellite" ? qsTr("Show street map") : qsTr("Show satellite map")
            enabled:    root.controller !== null && _toggles && (_type === "Satellite" || _type === "Street")
            onTriggered: root.controller.changeMapType()
        }
        VntMenuItem { objectName: "toolGoToLocation"; text: qsTr("Go to location"); onTriggered: _goToPopup.open() }
        VntMenuItem {
            objectName: "toolClearTrajectory"
            text:       qsTr("Clear vehicle trajectory")
            enabled:    root.activeVehicle !== null
            onTriggered: root.activeVehicle.clearVehicleTrajectory()
        }
        VntMenuItem {
            objectName: "toolMoveToVehicle"
            text:       qsTr("Move to vehicle position")
            enabled:    root.activeVehicle !== null && root.activeVehicle.coordinate.isValid
            onTriggered: root.flightMap.locateTarget(root.activeVehicle.coordinate, undefined)
        }
        VntMenuItem { objectName: "toolFunctionTools"; text: qsTr("Function tools"); onTriggered: _functionToolsPopup.open() }
    }

    property var _rulers: []
    function _addRuler() {
        var component = Qt.createComponent("qrc:/qml/Vantora/FlightDisplay/MorvikMapRuler.qml")
        if (component.status !== Component.Ready) {
            console.warn("Distance measure:", component.errorString())
            return
        }
        // In the middle of the open map, clear of the panels, the top strip
        // and the terrain chart: the map's own middle may lie under the
        // chart in a small window, and the ruler's box under it.
        var center = map.center
        var open = root.openMapArea
        if (open.width > 0 && open.height > 0) {
            var middle = map.mapFromItem(root, open.x + open.width / 2, open.y + open.height / 2)
            var openMiddle = map.toCoordinate(Qt.point(middle.x, middle.y), false)
            if (openMiddle.isValid) {
                center = openMiddle
            }
        }
        var ruler = component.createObject(map, {
            "_coord1": center.atDistanceAndAzimuth(100, 270),
            "_coord2": center.atDistanceAndAzimuth(100, 90),
            "map":     map })
        ruler.destroySignal.connect(function() { ruler.destroy() })
    }

    VntFileDialog {
        id:             _itemKmlDialog
        objectName:     "itemKmlDialog"
        title:          qsTr("Select KML File")
        nameFilters:    [qsTr("KML files(*.kml)")]
        onAcceptedForLoad: root.itemManager.loadFromFile(file)
    }

    Popup {
        id:                 _goToPopup
        objectName:         "goToLocationPopup"
        modal:              true
        focus:              true
        anchors.centerIn:   Overlay.overlay
        padding:            ScreenTools.defaultFontPixelWidth
        background: Rectangle { color: "#222222"; radius: 4; border.color: "#1ca2fb" }
        // Why the typed place was not gone to; cleared on each opening.
        property string problem: ""
        // Opens ready for the latitude to be typed.
        onOpened: {
            problem = ""
            _goLat.forceActiveFocus()
        }

        ColumnLayout {
            // Wide enough for a coordinate in degrees, minutes and seconds.
            RowLayout {
                VntLabel { text: qsTr("Lat: "); color: "white" }
                VntTextField {
                    id: _goLat; objectName: "goToLat"
                    Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 18
                    onTextChanged: _goToPopup.problem = ""
                }
            }
            RowLayout {
                VntLabel { text: qsTr("Lon: "); color: "white" }
                VntTextField {
                    id: _goLon; objectName: "goToLon"
                    Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 18
                    onTextChanged: _goToPopup.problem = ""
                }
            }
            VntLabel {
                objectName:             "goToProblem"
                visible:                _goToPopup.problem !== ""
                text:                   _goToPopup.problem
                color:                  "#ff6b6b"
                wrapMode:               Text.WordWrap
                Layout.maximumWidth:    ScreenTools.defaultFontPixelWidth * 30
            }
            RowLayout {
                VntButton {
                    objectName: "goToApply"
                    text:       qsTr("Go to location")
                    onClicked: {
                        // A refused place stays typed, and the operator reads why.
                        var problem = root.controller.coordTextProblem(_goLat.text, "", "", true)
                        if (problem === "") {
                            problem = root.controller.coordTextProblem(_goLon.text, "", "", false)
                        }
                        _goToPopup.problem = problem
                        if (problem !== "") {
                            return
                        }
                        var c = QtPositioning.coordinate(root.controller.coordTextToDeg(_goLat.text, "", "", true),
                                                         root.controller.coordTextToDeg(_goLon.text, "", "", false))
                        root.flightMap.locateTarget(c, undefined)
                        _goToPopup.close()
                    }
                }
                VntButton { text: qsTr("Cancel"); onClicked: _goToPopup.close() }
            }
        }
    }

    // A new place mark at a point, or the editing of one.
    Popup {
        id:                 _placeMarkEditor
        objectName:         "placeMarkEditor"
        modal:              true
        focus:              true
        anchors.centerIn:   Overlay.overlay
        padding:            ScreenTools.defaultFontPixelWidth
        background: Rectangle { color: "#222222"; radius: 4; border.color: "#1ca2fb" }

        property var coordinate: QtPositioning.coordinate()
        property int markIndex:  -1
        property var mark:       null

        function openNew(c) {
            coordinate = c; markIndex = -1; mark = null
            _markName.text = qsTr("Mark") + " " + (root.controller.placeMarks.count + 1)
            _markNote.text = ""
            _markDrag.checked = false
            open()
        }
        function openEdit(index, m) {
            coordinate = m.coord; markIndex = index; mark = m
            _markName.text = m.name
            _markNote.text = m.note
            _markDrag.checked = m.dragAvailable
            open()
        }

        ColumnLayout {
            RowLayout { VntLabel { text: qsTr("Name: "); color: "white" } VntTextField { id: _markName; objectName: "placeMarkName"; Layout.fillWidth: true } }
            RowLayout { VntLabel { text: qsTr("Note: "); color: "white" } VntTextField { id: _markNote; objectName: "placeMarkNote"; Layout.fillWidth: true } }
            RowLayout { VntLabel { text: qsTr("Draggable: "); color: "white" } MorvikSwitch { id: _markDrag; objectName: "placeMarkDrag" } }
            VntLabel {
                color: "lightgrey"
                text: qsTr("Lat: ") + _placeMarkEditor.coordinate.latitude.toFixed(7) + "  " + qsTr("Lon: ") + _placeMarkEditor.coordinate.longitude.toFixed(7)
            }
            RowLayout {
                VntButton {
                    objectName: "placeMarkOk"
                    text:       qsTr("OK")
                    onClicked: {
                        if (_placeMarkEditor.mark) {
                            _placeMarkEditor.mark.name = _markName.text
                            _placeMarkEditor.mark.note = _markNote.text
                            _placeMarkEditor.mark.dragAvailable = _markDrag.checked
                            root.controller.savePlaceMarksList()
                        } else {
                            root.controller.addPlaceMark(_placeMarkEditor.coordinate, _markName.text, _markNote.text, _markDrag.checked)
                        }
                        _placeMarkEditor.close()
                    }
                }
                VntButton {
                    objectName: "placeMarkDelete"
                    visible:    _placeMarkEditor.mark !== null
                    text:       qsTr("Delete")
                    onClicked: {
                        var m = _placeMarkEditor.mark
                        root.controller.deletePlaceMark(_placeMarkEditor.markIndex, m.coord, m.name, m.note)
                        _placeMarkEditor.close()
                    }
                }
                VntButton { text: qsTr("Cancel"); onClicked: _placeMarkEditor.close() }
            }
        }
    }

    // "Stop mission", confirmed by a slide: the vehicle holds where it is.
    // The in-flight controls go once the vehicle reports that it left its
    // mission mode (the mission status follows the vehicle, not this press).
    Popup {
        id:                 _stopConfirm
        objectName:         "stopMissionConfirm"
        modal:              true
        focus:              true
        anchors.centerIn:   Overlay.overlay
        padding:            ScreenTools.defaultFontPixelWidth * 2
        background: Rectangle { color: "#222222"; radius: 4; border.color: "orange" }
        ColumnLayout {
            VntLabel { text: qsTr("Stop mission"); color: "white"; font.bold: true; Layout.alignment: Qt.AlignHCenter }
            SliderSwitch {
                objectName:             "stopMissionSlider"
                confirmText:            qsTr("Slide to confirm")
                Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 40
                onAccept: {
                    _stopConfirm.close()
                    if (root.activeVehicle) {
                        root.activeVehicle.pauseVehicle()
                    }
                }
            }
            VntButton {
                objectName:         "stopMissionCancel"
                text:               qsTr("Cancel")
                Layout.alignment:   Qt.AlignHCenter
                onClicked:          _stopConfirm.close()
            }
        }
        // The mission ended meanwhile: nothing is left to stop.
        Connections {
            target: root
            function onMissionFlyingChanged() {
                if (!root.missionFlying) {
                    _stopConfirm.close()
                }
            }
        }
    }

    // "Mission not saved! Exit?"
    Popup {
        id:                 _exitDialog
        objectName:         "missionExitDialog"
        modal:              true
        focus:              true
        anchors.centerIn:   Overlay.overlay
        padding:            ScreenTools.defaultFontPixelWidth * 2
        background: Rectangle { color: "#222222"; radius: 4; border.color: "orange" }
        ColumnLayout {
            VntLabel { text: qsTr("Mission not saved! Exit?"); color: "white"; font.bold: true }
            RowLayout {
                VntButton {
                    objectName: "exitDontSave"
                    text:       qsTr("Don't save")
                    onClicked: {
                        _exitDialog.close()
                        root.discardEdit()
                    }
                }
                VntButton {
                    objectName: "exitSaveAndExit"
                    text:       qsTr("Save & Exit")
                    onClicked: {
                        _exitDialog.close()
                        root.controller.saveMissionEdit()
                    }
                }
            }
        }
    }

    // "Mission not saved! Load mission from vehicle?": the edit's changes
    // go, or are saved, before the vehicle's mission is read; Cancel keeps
    // the edit as it is and reads nothing.
    Popup {
        id:                 _loadFromVehicleDialog
        objectName:         "loadFromVehicleDialog"
        modal:              true
        focus:              true
        anchors.centerIn:   Overlay.overlay
        padding:            ScreenTools.defaultFontPixelWidth * 2
        background: Rectangle { color: "#222222"; radius: 4; border.color: "orange" }
        ColumnLayout {
            VntLabel { objectName: "loadFromVehicleText"; text: qsTr("Mission not saved! Load mission from vehicle?"); color: "white"; font.bold: true }
            RowLayout {
                VntButton {
                    objectName: "loadFromVehicleDontSave"
                    text:       qsTr("Don't save")
                    onClicked: {
                        _loadFromVehicleDialog.close()
                        root.discardEdit()
                        root.controller.loadMissionFromVehicle()
                    }
                }
                VntButton {
                    objectName: "loadFromVehicleSave"
                    text:       qsTr("Save & Load")
                    onClicked: {
                        _loadFromVehicleDialog.close()
                        root.controller.saveMissionEdit()
                        root.controller.loadMissionFromVehicle()
                    }
                }
                VntButton {
                    objectName: "loadFromVehicleCancel"
                    text:       qsTr("Cancel")
                    onClicked:  _loadFromVehicleDialog.close()
                }
            }
        }
    }

    // The press of a motor-output button for every vehicle, confirmed.
    Popup {
        id:                 _motorConfirm
        objectName:         "motorConfirmDialog"
        modal:              true
        focus:              true
        anchors.centerIn:   Overlay.overlay
        padding:            ScreenTools.defaultFontPixelWidth * 2
        background: Rectangle { color: "#222222"; radius: 4; border.color: "orange" }
        property var button: null
        ColumnLayout {
            VntLabel {
                objectName: "motorConfirmText"
                color:      "white"
                text:       qsTr("Run \"%1\" on every vehicle: %2?").arg(_motorConfirm.button ? _motorConfirm.button.name : "").arg(root.vehicleNames())
            }
            RowLayout {
                VntButton {
                    objectName: "motorConfirmOk"
                    text:       qsTr("OK")
                    onClicked: {
                        _motorConfirm.close()
                        _motorConfirm.button.buttonClick(true)
                    }
                }
                VntButton { objectName: "motorConfirmCancel"; text: qsTr("Cancel"); onClicked: _motorConfirm.close() }
            }
        }
    }

    Popup {
        id:                 _motorSettingPopup
        objectName:         "motorSettingPopup"
        modal:              true
        focus:              true
        anchors.centerIn:   Overlay.overlay
        padding:            0
        property int buttonIndex: 0
        ColumnLayout {
            RowLayout {
                VntComboBox {
                    id: _motorButtonChoice
                    objectName: "motorSettingChoice"
                    Layout.fillWidth: true
                    model: root.controller ? root.controller.motorOutputs.count : 0
                    displayText: root.controller && currentIndex >= 0 && currentIndex < root.controller.motorOutputs.count
                                 ? root.controller.motorOutputs.get(currentIndex).name : ""
                }
                VntButton {
                    objectName: "motorDeleteButton"
                    text: qsTr("Delete")
                    onClicked: {
                        root.controller.deleteMotorControlButton(_motorButtonChoice.currentIndex)
                        root.controller.saveMotorOutputList()
                        _motorSettingPopup.close()
                    }
                }
            }
            MorvikMotorActionSetting {
                objectName: "motorActionSetting"
                button:     root.controller && _motorButtonChoice.currentIndex >= 0 && _motorButtonChoice.currentIndex < root.controller.motorOutputs.count
                            ? root.controller.motorOutputs.get(_motorButtonChoice.currentIndex) : null
                onClosed:   _motorSettingPopup.close()
            }
        }
    }

    // Between the top strip and the terrain chart (or the telemetry bar),
    // never over them; a page taller than that room scrolls.
    Popup {
        id:                 _functionToolsPopup
        objectName:         "functionToolsPopup"
        parent:             root
        padding:            0
        readonly property real _margin: ScreenTools.defaultFontPixelWidth
        readonly property real _top:    _topStrip.y + _topStrip.height + _margin
        readonly property real _bottom: (_terrainChart.visible ? _terrainChart.y : root.height - root.bottomInset) - _margin
        x:                  Math.max(_margin, (root.width - width) / 2)
        y:                  _top
        width:              Math.min(_functionTools.implicitWidth, root.width - 2 * _margin)
        height:             Math.max(ScreenTools.defaultFontPixelHeight * 4, Math.min(_functionTools.implicitHeight, _bottom - _top))
        MorvikFunctionTools {
            id:             _functionTools
            objectName:     "functionTools"
            anchors.fill:   parent
            controller:     root.controller
            onClosed:       _functionToolsPopup.close()
        }
    }
}
