import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0
import Vantora.MorvikMissionController 1.0

import "MorvikMissionText.js" as MissionText

// The settings of a waypoint mission in two tabs: the selected waypoint
// (its values, position, actions and the precise placing tools) and the
// general settings of the route. Edits go straight to the mission.
Item {
    id: root

    property var mission
    property var controller: Vantora.morvikMissionController
    // Scrolls its own settings, with the upload button kept in sight: a
    // host gives it the height it has rather than scrolling it as a whole.
    readonly property bool scrollsItself: true
    // The least height that shows an open waypoint's position (its
    // altitude, latitude and longitude) whole above the upload button: a
    // host that shares its room with other panels leaves it this much.
    // With a read-back note, the note's few lines and a few rows of the
    // settings above it count too.
    readonly property real minimumHeight: {
        var settings = _waypoint ? _position.implicitHeight : 0
        if (_note.text === "") {
            return settings > 0 ? settings + _upload.implicitHeight + _spacing + 2 : 0
        }
        return Math.max(settings, ScreenTools.defaultFontPixelHeight * 5) + _spacing
                + Math.min(_note.implicitHeight, _noteLeastHeight) + _spacing + _upload.implicitHeight + 2
    }
    readonly property real _spacing: ScreenTools.defaultFontPixelHeight / 4
    // The height the read-back note keeps in the smallest panel.
    readonly property real _noteLeastHeight: ScreenTools.defaultFontPixelHeight * 3

    readonly property int  _selected: mission ? mission.selectedWayPointIndex : -1
    // The route's heights are not all above home: every altitude names its reference, home too.
    readonly property bool _nameHome: mission ? !mission.heightsAboveHome : false

    // The MAVLink frame a waypoint's altitude is shown and flown in.
    function _waypointFrame(waypoint) {
        if (!waypoint || !mission) {
            return 3
        }
        return mission.useItemFrame ? waypoint.frame : mission.flightAltFrame
    }
    readonly property var  _waypoint: mission && _selected >= 0 && _selected < mission.wayPoints.count ? mission.wayPoints.get(_selected) : null

    // The action kinds in the order of their values.
    readonly property var actionKinds: [qsTr("Land"), qsTr("Jump to waypoint"), qsTr("Do set servo"), qsTr("Delay until"),
                                        qsTr("Change yaw"), qsTr("Start take photo"), qsTr("Stop take photo"), qsTr("Take one photo")]

    // The selected waypoint changes places with its neighbour (step -1 the
    // one before it, 1 the one after it) and stays selected.
    function swapSelected(step) {
        var from = _selected
        var to = from + step
        if (!mission || from < 0 || to < 0 || to >= mission.wayPoints.count) {
            return
        }
        mission.swapWaypoint(from, to)
        mission.selectedWayPointIndex = to
    }

    // Scrolls the settings so that item lies wholly in view, moving them
    // as little as that takes (the top of an item taller than the view).
    function reveal(item) {
        _focusReveal.reveal(item)
    }

    // A field that takes the keyboard focus (Tab, a click) comes into view:
    // nothing is typed into a field out of sight. The operator moved on
    // from the opened waypoint's position then.
    MorvikFocusReveal {
        id:         _focusReveal
        flickable:  _scroll
        content:    _content
        onFocusRevealed: root._keepPositionInView = false
    }

    // A waypoint opened (selected, or the editor opened on it) shows its
    // position. Its rows move into place when the panel is next laid out:
    // until the operator scrolls or moves the focus, each move of them
    // (or of the view) brings them into view again.
    property bool _keepPositionInView: false
    function _showPosition() {
        _keepPositionInView = _waypoint !== null && _tabs.currentIndex === 0
        _positionMoved()
    }
    function _positionMoved() {
        if (_keepPositionInView) {
            reveal(_position)
        }
    }
    // On the waypoint itself, not its index: a route's first waypoint is
    // selected before the list holds it.
    on_WaypointChanged: _showPosition()
    Component.onCompleted: _showPosition()

    ColumnLayout {
        anchors.fill: parent
        spacing: ScreenTools.defaultFontPixelHeight / 4

        // The summary, the tabs and the chosen tab's fields scroll as one;
        // the upload button below stays in sight. One scroll area only: a
        // scroll area nested in another and scrolled wholly out of its view
        // leaves Qt Quick no area to clip to, and the inner one's fields are
        // then drawn unclipped over the map.
        Flickable {
            id:                 _scroll
            objectName:         "waypointSettingScroll"
            Layout.fillWidth:   true
            Layout.fillHeight:  true
            contentWidth:       width
            contentHeight:      _content.implicitHeight
            clip:               true
            interactive:        contentHeight > height
            boundsBehavior:     Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            onMovementStarted:      root._keepPositionInView = false
            onHeightChanged:        root._positionMoved()
            onContentHeightChanged: root._positionMoved()
            ScrollBar.vertical: ScrollBar {
                id:     _scrollBar
                policy: _scroll.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            // A wheel step moves the settings by a short row, never past a
            // whole setting as a flick by the wheel would; a touchpad's
            // pixels move them by as many.
            readonly property real wheelStep: ScreenTools.defaultFontPixelHeight * 1.5
            MouseArea {
                objectName:         "waypointSettingWheel"
                width:              _content.width
                height:             Math.max(_scroll.height, _scroll.contentHeight)
                z:                  -1
                acceptedButtons:    Qt.NoButton
                enabled:            _scroll.interactive
                onWheel: {
                    root._keepPositionInView = false
                    var dy = wheel.pixelDelta.y !== 0 ? -wheel.pixelDelta.y : -wheel.angleDelta.y / 120 * _scroll.wheelStep
                    _scroll.contentY = Math.max(0, Math.min(_scroll.contentY + dy, _scroll.contentHeight - _scroll.height))
                }
            }

            ColumnLayout {
                id:         _content
                width:      _scroll.width - (_scroll.interactive ? _scrollBar.width : 0)
                spacing:    ScreenTools.defaultFontPixelHeight / 4

                MorvikSummaryRow { label: qsTr("Mission type");    value: qsTr("WayPoint flight") }
                MorvikSummaryRow { label: qsTr("Flight time");     value: root.mission ? root.mission.flightTime : "" }
                MorvikSummaryRow { label: qsTr("Flight distance"); value: root.mission ? MissionText.distanceText(root.mission.flightDistanceSum) : "" }
                MorvikSummaryRow { label: qsTr("WayPoint count");  value: root.mission ? root.mission.waypointCount : "" }

                VntTabBar {
                    id: _tabs
                    Layout.fillWidth: true
                    VntTabButton { objectName: "waypointTabSingle";  text: qsTr("Single waypoint") }
                    VntTabButton { objectName: "waypointTabGeneral"; text: qsTr("General setting") }
                }

                StackLayout {
                    currentIndex:       _tabs.currentIndex
                    onYChanged:         root._positionMoved()
                    onCurrentIndexChanged: root._keepPositionInView = false
                    Layout.fillWidth:   true
                    // As tall as the tab in sight: the other may be longer.
                    Layout.preferredHeight: currentIndex === 0 ? _single.implicitHeight : _general.implicitHeight

                    // ---- The selected waypoint
                    ColumnLayout {
                        id:     _single
                        Layout.fillWidth: true

                        MorvikSectionTitle { text: qsTr("Waypoint setting") + (root._waypoint ? "  #" + (root._selected + 1) : "") }
                        // The waypoint itself: out of the route, or one place
                        // earlier or later in it (the selection goes with it).
                        Flow {
                            objectName:         "wpOperations"
                            visible:            root._waypoint !== null
                            Layout.fillWidth:   true
                            spacing:            ScreenTools.defaultFontPixelWidth / 2
                            VntButton {
                                objectName: "wpDelete"
                                text:       qsTr("Delete waypoint")
                                onClicked:  root.mission.removeWaypoint(root._selected)
                            }
                            VntButton {
                                objectName: "wpSwapPrevious"
                                text:       qsTr("Swap with previous")
                                enabled:    root._selected > 0
                                onClicked:  root.swapSelected(-1)
                            }
                            VntButton {
                                objectName: "wpSwapNext"
                                text:       qsTr("Swap with next")
                                enabled:    root.mission !== null && root._selected >= 0 && root._selected < root.mission.wayPoints.count - 1
                                onClicked:  root.swapSelected(1)
                            }
                        }
                        VntLabel {
                            visible:    root._waypoint === null
                            text:       qsTr("Single click on map to add waypoint")
                            wrapMode:   Text.WordWrap
                            Layout.fillWidth: true
                        }
                        ColumnLayout {
                            visible:            root._waypoint !== null
                            Layout.fillWidth:   true
                            onYChanged:         root._positionMoved()

                            // The waypoint's position first and together: a short
                            // panel shows its altitude, latitude and longitude at
                            // once, and scrolls to them when a waypoint opens.
                            ColumnLayout {
                                id:                 _position
                                objectName:         "wpPosition"
                                Layout.fillWidth:   true
                                onHeightChanged:    root._positionMoved()

                                MorvikValueField { objectName: "wpAltitude"; label: qsTr("Flight altitude"); unit: qsTr(" m")
                                    value: root._waypoint ? root._waypoint.flightAlt : NaN; onEdited: root._waypoint.flightAlt = value }
                                // The waypoint's own frame in a route kept as the vehicle
                                // held it, else the route's.
                                MorvikAltitudeReference { objectName: "wpAltitudeReference"; frame: root._waypointFrame(root._waypoint); nameHome: root._nameHome }
                                // Latitude and longitude in degrees, minutes and seconds
                                // with the sign on the whole value: -35.3633° shows as
                                // -35° 21' 47.8800". Apply reads them back, so an
                                // unchanged field leaves the waypoint where it is. The
                                // degree field also takes a whole coordinate typed in
                                // one (decimal degrees, or "-22 05 7.25") when the
                                // minute and second fields are emptied.
                                Repeater {
                                    model: [qsTr("Latitude: "), qsTr("Longitude: ")]
                                    delegate: ColumnLayout {
                                        id: _dmsRow
                                        // Kept in view as a whole while one of its fields has the focus.
                                        readonly property bool revealedWhole: true
                                        // The reason of a refusal appears under the fields: in view.
                                        onHeightChanged: if (problem !== "") root.reveal(_dmsRow)
                                        Layout.fillWidth: true
                                        spacing: 0
                                        readonly property bool isLatitude: index === 0
                                        readonly property real degrees: root._waypoint ? (isLatitude ? root._waypoint.coord.latitude : root._waypoint.coord.longitude) : 0
                                        // Typing breaks the fields' bindings: they show
                                        // the waypoint again after an Apply and whenever
                                        // it moves or another one is selected.
                                        // Why the typed text was not applied; empty
                                        // while there is nothing to say.
                                        property string problem
                                        function showDegrees() {
                                            problem = ""
                                            _deg.text = Qt.binding(function() { return root.controller.getCoordDeg(_dmsRow.degrees) })
                                            _min.text = Qt.binding(function() { return root.controller.getCoordMin(_dmsRow.degrees) })
                                            _sec.text = Qt.binding(function() { return root.controller.getCoordSec(_dmsRow.degrees) })
                                        }
                                        onDegreesChanged: showDegrees()
                                        Connections {
                                            target: root
                                            function on_SelectedChanged() { _dmsRow.showDegrees() }
                                        }
                                        Component.onCompleted: showDegrees()
                                        // Each field as wide as the widest value it shows
                                        // (its text, its padding and the cursor), so that
                                        // no digit scrolls out of sight.
                                        function fieldWidth(field, metrics) {
                                            return Math.ceil(metrics.advanceWidth) + field.leftPadding + field.rightPadding + ScreenTools.defaultFontPixelWidth / 2
                                        }
                                        TextMetrics { id: _degMetrics; font: _deg.font; text: _dmsRow.isLatitude ? "-90" : "-180" }
                                        TextMetrics { id: _minMetrics; font: _min.font; text: "00" }
                                        TextMetrics { id: _secMetrics; font: _sec.font; text: "00.0000" }
                                        // The name on the fields' line: a line less each.
                                        RowLayout {
                                            Layout.fillWidth: true
                                            VntLabel { text: modelData }
                                            VntTextField {
                                                id: _deg
                                                objectName: (_dmsRow.isLatitude ? "wpLat" : "wpLon") + "Deg"
                                                Layout.preferredWidth: _dmsRow.fieldWidth(_deg, _degMetrics)
                                                Layout.minimumWidth: Layout.preferredWidth
                                            }
                                            VntLabel { text: "°" }
                                            VntTextField {
                                                id: _min
                                                objectName: (_dmsRow.isLatitude ? "wpLat" : "wpLon") + "Min"
                                                Layout.preferredWidth: _dmsRow.fieldWidth(_min, _minMetrics)
                                                Layout.minimumWidth: Layout.preferredWidth
                                            }
                                            VntLabel { text: "'" }
                                            VntTextField {
                                                id: _sec
                                                objectName: (_dmsRow.isLatitude ? "wpLat" : "wpLon") + "Sec"
                                                Layout.preferredWidth: _dmsRow.fieldWidth(_sec, _secMetrics)
                                                Layout.minimumWidth: Layout.preferredWidth
                                            }
                                            VntLabel { text: "\"" }
                                            Item { Layout.fillWidth: true }
                                            VntButton {
                                                objectName: (_dmsRow.isLatitude ? "wpLat" : "wpLon") + "Apply"
                                                text: qsTr("Apply")
                                                onClicked: {
                                                    if (!root._waypoint) {
                                                        return
                                                    }
                                                    // A refused text stays in the fields, to be
                                                    // corrected, and the operator reads why.
                                                    _dmsRow.problem = root.controller.coordTextProblem(_deg.text, _min.text, _sec.text, _dmsRow.isLatitude)
                                                    if (_dmsRow.problem !== "") {
                                                        return
                                                    }
                                                    var value = root.controller.coordTextToDeg(_deg.text, _min.text, _sec.text, _dmsRow.isLatitude)
                                                    var c = root._waypoint.coord
                                                    root.mission.adjustCoordinate(root._selected, _dmsRow.isLatitude
                                                                                  ? QtPositioning.coordinate(value, c.longitude, c.altitude)
                                                                                  : QtPositioning.coordinate(c.latitude, value, c.altitude))
                                                    _dmsRow.showDegrees()
                                                }
                                            }
                                        }
                                        VntLabel {
                                            objectName:         (_dmsRow.isLatitude ? "wpLat" : "wpLon") + "Problem"
                                            visible:            _dmsRow.problem !== ""
                                            text:               _dmsRow.problem
                                            color:              "#f87171"
                                            wrapMode:           Text.WordWrap
                                            Layout.fillWidth:   true
                                        }
                                    }
                                }
                            }
                            MorvikValueField { objectName: "wpHoldTime"; label: qsTr("Hold time: "); unit: qsTr(" SEC")
                                value: root._waypoint ? root._waypoint.delayTime : NaN; onEdited: root._waypoint.delayTime = value }
                            MorvikValueField { objectName: "wpGroundSpeed"; label: qsTr("Ground speed: "); unit: qsTr(" M/S")
                                value: root._waypoint ? root._waypoint.flightSpeed : NaN; onEdited: root._waypoint.flightSpeed = value }
                            MorvikValueField { objectName: "wpClimbSpeed"; label: qsTr("Climb speed: "); unit: qsTr(" M/S")
                                value: root._waypoint ? root._waypoint.climbSpeed : NaN; onEdited: root._waypoint.climbSpeed = value }
                            MorvikValueField { objectName: "wpDescentSpeed"; label: qsTr("Descent speed: "); unit: qsTr(" M/S")
                                value: root._waypoint ? root._waypoint.descentSpeed : NaN; onEdited: root._waypoint.descentSpeed = value }
                            MorvikValueField { objectName: "wpEntrySpeed"; label: qsTr("Entry speed: "); unit: qsTr(" M/S")
                                value: root.mission ? root.mission.entrySpeed : NaN; onEdited: root.mission.entrySpeed = value }
                            MorvikValueField { objectName: "wpYaw"; label: qsTr("VehicleYaw: "); unit: qsTr(" °")
                                value: root._waypoint ? root._waypoint.vehicleYaw : NaN; onEdited: root._waypoint.vehicleYaw = value }
                            RowLayout {
                                VntLabel { text: qsTr("TurnMode: "); Layout.fillWidth: true }
                                VntComboBox {
                                    objectName:     "wpTurnMode"
                                    model:          [qsTr("Turn when hit"), qsTr("Drift turn"), qsTr("Auto turn")]
                                    currentIndex:   root._waypoint ? root._waypoint.turnMode : 0
                                    onActivated:    root._waypoint.turnMode = index
                                }
                            }

                            MorvikSectionTitle { text: qsTr("Waypoint action") }
                            RowLayout {
                                VntComboBox {
                                    id:             _actionKind
                                    objectName:     "wpActionKind"
                                    model:          root.actionKinds
                                    Layout.fillWidth: true
                                }
                                VntButton {
                                    objectName: "wpAddAction"
                                    text:       qsTr("Add action")
                                    onClicked:  root._waypoint.addAction(_actionKind.currentIndex)
                                }
                            }
                            Repeater {
                                model: root._waypoint ? root._waypoint.actionList : null
                                delegate: ColumnLayout {
                                    Layout.fillWidth: true
                                    readonly property var waypointAction: object
                                    RowLayout {
                                        VntLabel { text: (index + 1) + ". " + root.actionKinds[waypointAction.action]; font.bold: true; Layout.fillWidth: true }
                                        VntButton { objectName: "wpRemoveAction_" + index; text: "X"; onClicked: root._waypoint.removeAction(index) }
                                    }
                                    MorvikValueField { visible: waypointAction.action === WaypointAction.CoordCmdDoSetServo; label: qsTr("Servo: "); decimals: 0
                                        value: waypointAction.servoIndex; onEdited: waypointAction.servoIndex = value }
                                    MorvikValueField { visible: waypointAction.action === WaypointAction.CoordCmdDoSetServo; label: qsTr("PWM: "); decimals: 0
                                        value: waypointAction.servoPWM; onEdited: waypointAction.servoPWM = value }
                                    MorvikValueField { visible: waypointAction.action === WaypointAction.CoordCmdStartTakePhoto; label: qsTr("Interval(m): ")
                                        value: waypointAction.camTriDis; onEdited: waypointAction.camTriDis = value }
                                    MorvikValueField { visible: waypointAction.action === WaypointAction.CoordCmdDojump; label: qsTr("Waypoint index: "); decimals: 0
                                        value: waypointAction.jumpIndex; onEdited: waypointAction.jumpIndex = value }
                                    MorvikValueField { visible: waypointAction.action === WaypointAction.CoordCmdDojump; label: qsTr("Repeat: "); decimals: 0
                                        value: waypointAction.jumpRepeat; onEdited: waypointAction.jumpRepeat = value }
                                    MorvikValueField { visible: waypointAction.action === WaypointAction.CoordCmdDelayUntil; label: qsTr("Delay(s): ")
                                        value: waypointAction.delayUntilSec; onEdited: waypointAction.delayUntilSec = value }
                                    MorvikValueField { visible: waypointAction.action === WaypointAction.CoordCmdWaitForYaw; label: qsTr("Angle: ")
                                        value: waypointAction.conditioanYaw; onEdited: waypointAction.conditioanYaw = value }
                                    MorvikValueField { visible: waypointAction.action === WaypointAction.CoordCmdLand; label: qsTr("Altitude(m): ")
                                        value: waypointAction.landAlt; onEdited: waypointAction.landAlt = value }
                                    // A landing goes up above home.
                                    MorvikAltitudeReference { visible: waypointAction.action === WaypointAction.CoordCmdLand && text !== ""
                                        frame: 3; nameHome: root._nameHome }
                                    MorvikValueField { visible: waypointAction.action === WaypointAction.CoordCmdLand; label: qsTr("Yaw(deg): ")
                                        value: waypointAction.landYaw; onEdited: waypointAction.landYaw = value }
                                }
                            }
                        }

                        // Precise placing
                        MorvikSectionTitle { text: qsTr("Precise project") }
                        VntLabel { text: qsTr("Adjust/Add waypoint from last waypoint"); font.bold: true }
                        MorvikValueField { id: _lastAngle; objectName: "wpLastAngle"; label: qsTr("Angle:"); unit: qsTr(" °"); value: 0; onEdited: _lastAngle.value = value }
                        MorvikValueField { id: _lastDistance; objectName: "wpLastDistance"; label: qsTr("Distance:"); unit: qsTr(" m"); value: 100; onEdited: _lastDistance.value = value }
                        RowLayout {
                            VntButton {
                                objectName: "wpAddFromLast"
                                text: qsTr("Add")
                                onClicked: root.mission.addWaypoint(root.mission.waypointCount, _lastAngle.value, _lastDistance.value)
                            }
                            VntButton {
                                objectName: "wpAdjustFromLast"
                                text: qsTr("Adjust")
                                enabled: root._waypoint !== null
                                onClicked: root.mission.adjustWaypoint(root._selected, _lastAngle.value, _lastDistance.value)
                            }
                        }
                        MorvikValueField { id: _baseWp; label: qsTr("BaseWaypoint: "); decimals: 0; value: 0; onEdited: _baseWp.value = value }
                        MorvikValueField { id: _adjustWp; label: qsTr("AdjustWaypointIndex: "); decimals: 0; value: 1; onEdited: _adjustWp.value = value }
                        RowLayout {
                            VntLabel { text: qsTr(" AngleType: "); Layout.fillWidth: true }
                            VntComboBox { id: _angleType; model: [qsTr(" NorthAngle"), qsTr(" IntersectionAngle")] }
                        }
                        MorvikValueField { id: _preciseAngle; label: qsTr("Angle:"); unit: qsTr(" °"); value: 0; onEdited: _preciseAngle.value = value }
                        MorvikValueField { id: _preciseDistance; label: qsTr("Distance: "); unit: qsTr(" m"); value: 100; onEdited: _preciseDistance.value = value }
                        VntLabel { text: qsTr("Tips: 0 means takeoff point"); font.italic: true }
                        RowLayout {
                            VntButton {
                                text: qsTr("Adjust")
                                onClicked: root.mission.adjustWaypoint(_baseWp.value, _adjustWp.value, _preciseAngle.value, _preciseDistance.value, _angleType.currentIndex === 1)
                            }
                            VntButton {
                                text: qsTr("AddWaypoint/TakeoffPoint")
                                onClicked: root.mission.addWaypoint(_adjustWp.value, _preciseAngle.value, _preciseDistance.value, _angleType.currentIndex === 1)
                            }
                        }
                        VntLabel { text: qsTr("RotateTool: "); font.bold: true }
                        MorvikValueField { id: _rotW1; label: qsTr("Waypoint1: "); decimals: 0; value: 0; onEdited: _rotW1.value = value }
                        MorvikValueField { id: _rotW2; label: qsTr("Waypoint2: "); decimals: 0; value: 1; onEdited: _rotW2.value = value }
                        MorvikValueField { id: _rotAngle; label: qsTr("RotateAngle: "); unit: qsTr(" °"); value: 0; onEdited: _rotAngle.value = value }
                        MorvikValueField { id: _rotCenter; label: qsTr("RotateCenter: "); decimals: 0; value: 0; onEdited: _rotCenter.value = value }
                        VntButton {
                            text: qsTr("Rotate")
                            onClicked: root.mission.rotateAllWaypoint(_rotW1.value, _rotW2.value, _rotCenter.value, _rotAngle.value)
                        }
                        VntLabel { text: qsTr("  Move all: "); font.bold: true }
                        MorvikValueField { id: _moveLat; label: qsTr("TLatitude: "); decimals: 7; coordinate: "latitude"
                            value: root.mission && root.mission.takeoffCoordinate.isValid ? root.mission.takeoffCoordinate.latitude : NaN; onEdited: _moveLat.value = value }
                        MorvikValueField { id: _moveLon; label: qsTr("TLongitude: "); decimals: 7; coordinate: "longitude"
                            value: root.mission && root.mission.takeoffCoordinate.isValid ? root.mission.takeoffCoordinate.longitude : NaN; onEdited: _moveLon.value = value }
                        VntButton {
                            text: qsTr("Move all")
                            onClicked: root.mission.setTakeoffCoordinateAndMoveAll(_moveLat.value, _moveLon.value)
                        }
                        MorvikValueField { objectName: "wpJumpToIndex"; label: qsTr("JumpToIndex: "); decimals: 0
                            value: root.mission ? root.mission.jumpIndex : NaN; onEdited: root.mission.jumpIndex = value }
                        RowLayout {
                            VntLabel { text: qsTr("FinishAction: "); Layout.fillWidth: true }
                            VntComboBox {
                                model:          [qsTr("Return to home"), qsTr("Hover still"), qsTr("Land now")]
                                currentIndex:   root.mission ? root.mission.missionFinishAcion : 0
                                onActivated:    root.mission.missionFinishAcion = index
                            }
                        }

                        // A look at any waypoint of the route.
                        MorvikSectionTitle { text: qsTr("Waypoint check") }
                        MorvikValueField { id: _checkIndex; objectName: "wpCheckIndex"; label: qsTr("CurrentWaypoint: "); decimals: 0; value: 1; onEdited: _checkIndex.value = value }
                        Item {
                            Layout.fillWidth: true
                            implicitHeight: _check.implicitHeight
                            readonly property var checked: root.mission && _checkIndex.value >= 1 && _checkIndex.value <= root.mission.wayPoints.count
                                                           ? root.mission.wayPoints.get(_checkIndex.value - 1) : null
                            ColumnLayout {
                                id: _check
                                width: parent.width
                                readonly property var wp: parent.checked
                                MorvikSummaryRow { label: qsTr("Latitude: ");       value: _check.wp ? _check.wp.coord.latitude.toFixed(7) : "-" }
                                MorvikSummaryRow { label: qsTr("Longitude: ");      value: _check.wp ? _check.wp.coord.longitude.toFixed(7) : "-" }
                                MorvikSummaryRow { label: qsTr("Altitude: ");       value: _check.wp ? _check.wp.flightAlt.toFixed(1) + qsTr(" m") : "-" }
                                MorvikAltitudeReference { objectName: "wpCheckAltitudeReference"; frame: root._waypointFrame(_check.wp); nameHome: root._nameHome }
                                MorvikSummaryRow { label: qsTr("GroundSpeed: ");    value: _check.wp ? _check.wp.flightSpeed.toFixed(1) + qsTr(" M/S") : "-" }
                                MorvikSummaryRow { label: qsTr("WaypointAction: "); value: _check.wp ? _check.wp.actionList.count : "-" }
                            }
                        }
                    }

                    // ---- The general settings
                    ColumnLayout {
                        id:     _general
                        Layout.fillWidth: true

                        MorvikSectionTitle { text: qsTr("General settings") }
                        MorvikValueField { objectName: "wpgFlightAlt"; label: qsTr("Flight altitude"); unit: qsTr(" m")
                            value: root.mission ? root.mission.flightAlt : NaN; onEdited: root.mission.flightAlt = value }
                        // The route's: kept as the vehicle held it, its first waypoint's frame.
                        MorvikAltitudeReference { objectName: "wpgFlightAltReference"
                            frame: root.mission ? root.mission.flightAltFrame : 3; nameHome: root._nameHome }
                        MorvikValueField { objectName: "wpgTakeoffAlt"; label: qsTr("Takeoff altitude: "); unit: qsTr(" m")
                            value: root.mission ? root.mission.takeoffAlt : NaN; onEdited: root.mission.takeoffAlt = value }
                        // The takeoff always climbs above home.
                        MorvikAltitudeReference { objectName: "wpgTakeoffAltReference"; frame: 3; nameHome: root._nameHome }
                        RowLayout {
                            MorvikSwitch { objectName: "wpgSpeedEnable"; checked: root.mission ? root.mission.speedEnable : false; onToggled: root.mission.speedEnable = checked }
                            MorvikValueField { objectName: "wpgSpeed"; Layout.fillWidth: true; label: qsTr("Speed: "); unit: qsTr(" M/S")
                                value: root.mission ? root.mission.flightSpeed : NaN; onEdited: root.mission.flightSpeed = value }
                        }
                        RowLayout {
                            MorvikSwitch { objectName: "wpgTurnRadiusEnable"; checked: root.mission ? root.mission.turnRadiusEnable : false; onToggled: root.mission.turnRadiusEnable = checked }
                            MorvikValueField { objectName: "wpgTurnRadius"; Layout.fillWidth: true; label: qsTr("Turn radius: "); unit: qsTr(" m")
                                value: root.mission ? root.mission.turnRadius : NaN; onEdited: root.mission.turnRadius = value }
                        }
                        VntComboBox {
                            objectName:     "wpgTurnMode"
                            Layout.fillWidth: true
                            model:          [qsTr("Turn when hit"), qsTr("Drift turn"), qsTr("Auto turn")]
                            currentIndex:   root.mission ? root.mission.turnMode : 0
                            onActivated:    root.mission.turnMode = index
                        }
                        RowLayout {
                            MorvikSwitch { objectName: "wpgYawEnable"; checked: root.mission ? root.mission.yawEnable : false; onToggled: root.mission.yawEnable = checked }
                            MorvikValueField { objectName: "wpgYaw"; Layout.fillWidth: true; label: qsTr("Yaw: "); unit: qsTr(" °")
                                value: root.mission ? root.mission.vehicleYaw : NaN; onEdited: root.mission.vehicleYaw = value }
                        }
                        // A line of its own: beside the switch, the field and
                        // the unit it left the label no room.
                        VntButton {
                            objectName:         "wpgYawToNext"
                            text:               qsTr("to next waypoint")
                            Layout.alignment:   Qt.AlignRight
                            onClicked:          root.mission.vehicleYaw = NaN
                        }
                        MorvikSwitchRow { objectName: "wpgCustomHome"; label: qsTr("Custom home point: ")
                            checked: root.mission ? root.mission.customReturnCoordEnable : false
                            onToggled: {
                                root.mission.customReturnCoordEnable = checked
                                if (checked && !root.mission.customReturnCoord.isValid) {
                                    root.mission.customReturnCoord = root.mission.takeoffCoordinate
                                }
                            }
                        }
                        VntButton {
                            objectName: "wpgMoveAll"
                            text: qsTr("Move all")
                            enabled: Vantora.multiVehicleManager && Vantora.multiVehicleManager.activeVehicle !== null
                            onClicked: root.mission.setTakeoffCoordinateAndMoveAll(Vantora.multiVehicleManager.activeVehicle.coordinate)
                        }
                        MorvikValueField { objectName: "wpgReturnAlt"; label: qsTr("Return altitude: "); unit: qsTr(" m")
                            value: root.mission ? root.mission.returnAlt : NaN; onEdited: root.mission.returnAlt = value }
                        MorvikAltitudeReference { objectName: "wpgReturnAltReference"; frame: root.mission ? root.mission.returnAltFrame : 3; nameHome: root._nameHome }
                        MorvikValueField { objectName: "wpgLandAlt"; label: qsTr("Land altitude(Ralative): "); unit: qsTr(" m")
                            value: root.mission ? root.mission.landAlt : NaN; onEdited: root.mission.landAlt = value }
                        MorvikSwitchRow { objectName: "wpgFollowTerrain"; label: qsTr("Follow terrain")
                            checked: root.mission ? root.mission.followTerrain : false; onToggled: root.mission.followTerrain = checked }
                        MorvikSwitchRow { objectName: "wpgFollowRadar"; label: qsTr("Follow radar")
                            checked: root.mission ? root.mission.followRadar : false; onToggled: root.mission.followRadar = checked }
                        RowLayout {
                            VntLabel { text: qsTr("Mission finish action"); Layout.fillWidth: true }
                            VntComboBox {
                                objectName:     "wpgFinish"
                                model:          [qsTr("Return to home"), qsTr("Hover still"), qsTr("Land now")]
                                currentIndex:   root.mission ? root.mission.missionFinishAcion : 0
                                onActivated:    root.mission.missionFinishAcion = index
                            }
                        }
                        MorvikValueField { objectName: "wpgLoop"; label: qsTr("MissionLoopCount:"); decimals: 0
                            value: root.mission ? root.mission.missionLoop : NaN; onEdited: root.mission.missionLoop = value }
                        RowLayout {
                            VntLabel { text: qsTr("AddCloseLoop: ") + (root.mission && root.mission.loopWaypointIndex >= 0 ? root.mission.loopWaypointIndex + 1 : ""); Layout.fillWidth: true }
                            VntButton { objectName: "wpgAddLoop"; text: qsTr("  AddLoop  "); onClicked: root.mission.addCloseLoopWaypoint() }
                            VntButton { objectName: "wpgDeleteLoop"; text: qsTr("  DeleteLoop  "); onClicked: root.mission.deleteLoopWaypoint() }
                        }
                    }
                }
            }
        }

        // What a route read back from the vehicle could not keep as the
        // vehicle held it, and what its upload flies otherwise (speeds,
        // turns), in sight before it goes up again. It scrolls in a box of
        // its own, at most a quarter of the panel (three lines at least):
        // in a small window a long note would leave the settings above no
        // height at all.
        Flickable {
            id:                     _noteScroll
            objectName:             "wpgReadBackNoteScroll"
            visible:                _note.text !== ""
            Layout.fillWidth:       true
            Layout.preferredHeight: Math.min(_note.implicitHeight, Math.max(root._noteLeastHeight, (root.height - _upload.implicitHeight) / 4))
            contentWidth:           width
            contentHeight:          _note.implicitHeight
            clip:                   true
            interactive:            contentHeight > height
            boundsBehavior:         Flickable.StopAtBounds
            flickableDirection:     Flickable.VerticalFlick
            ScrollBar.vertical: ScrollBar {
                id:     _noteScrollBar
                policy: _noteScroll.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            VntLabel {
                id:         _note
                objectName: "wpgReadBackNote"
                // The scroll bar's room is kept whether it shows or not: a
                // width that followed it would wrap the note again, change
                // its height and with that whether the bar shows (a loop).
                width:      _noteScroll.width - _noteScrollBar.width
                text:       root.mission && root.mission.readBackNote ? root.mission.readBackNote : ""
                color:      "orange"
                wrapMode:   Text.WordWrap
            }
        }
        // Below the tabs, not inside their scrolled content: always in sight.
        VntButton {
            id:         _upload
            objectName: "wpgUpload"
            Layout.fillWidth: true
            text: qsTr("Upload mission")
            onClicked: _uploadConfirm.upload()
        }
    }

    MorvikUploadConfirm { id: _uploadConfirm; objectName: "waypointUploadConfirm"; controller: root.controller }
}
