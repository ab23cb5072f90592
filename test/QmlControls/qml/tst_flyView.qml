import QtQuick 2.15
import QtQuick.Window 2.15
import QtLocation 5.15
import QtPositioning 5.15
import QtTest 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.FlightDisplay 1.0
import Vantora.FlightMap 1.0
import Vantora.MorvikMission 1.0

import "qrc:/toolbar/IndicatorText.js" as IndicatorText

// The fly view's items: instrument and map texts, the telemetry bar's unlock
// gesture, the guided-action confirmation bar, the ruler, mission legs and
// polygon capture; and every unit loads without warnings.
TestCase {
    id:     testCase
    name:   "FlyView"
    when:   windowShown
    visible: true
    width:  1000
    height: 800

    function test_headingText_data() {
        return [
            { tag: "7.6",  heading: 7.6,       text: "008" },
            { tag: "5",    heading: 5,         text: "005" },
            { tag: "45",   heading: 45,        text: "045" },
            { tag: "359.4", heading: 359.4,    text: "359" },
            { tag: "none", heading: undefined, text: "OFF" },
        ]
    }

    function test_headingText(data) {
        compare(InstrumentText.headingText(data.heading), data.text)
    }

    Component { id: _horizonComponent; VntArtificialHorizon { width: 120; height: 80 } }

    // 45 degrees of pitch move the sky and ground one root height down; roll
    // turns them, shift included, about the root's centre.
    function test_artificialHorizonPitch_data() {
        return [
            { tag: "level",    pitch: 0,   shift: 0 },
            { tag: "45 up",    pitch: 45,  shift: 80 },
            { tag: "22.5 up",  pitch: 22.5, shift: 40 },
            { tag: "45 down",  pitch: -45, shift: -80 },
        ]
    }

    function test_artificialHorizonPitch(data) {
        var horizon = createTemporaryObject(_horizonComponent, testCase, { "pitchAngle": data.pitch })
        var inner = findChild(horizon, "horizonInner")
        verify(inner)
        compare(inner.width, 480)
        compare(inner.height, 640)
        // The centre of the inner item, seen from the root.
        var centre = inner.mapToItem(horizon, inner.width / 2, inner.height / 2)
        fuzzyCompare(centre.x, 60, 0.01)
        fuzzyCompare(centre.y, 40 + data.shift, 0.01)
        // Rolled, the pitch shift turns with the horizon: the centre stays
        // the same distance from the root's centre, off the vertical.
        horizon.rollAngle = 30
        centre = inner.mapToItem(horizon, inner.width / 2, inner.height / 2)
        fuzzyCompare(Math.sqrt(Math.pow(centre.x - 60, 2) + Math.pow(centre.y - 40, 2)), Math.abs(data.shift), 0.01)
        if (data.shift !== 0) {
            verify(Math.abs(centre.x - 60) > 1)
        }
    }

    function test_signalStrengthIcon_data() {
        return [
            { tag: "100",  percent: 100,  icon: "Signal100" },
            { tag: "95",   percent: 95,   icon: "Signal100" },
            { tag: "94.9", percent: 94.9, icon: "Signal80" },
            { tag: "79.9", percent: 79.9, icon: "Signal60" },
            { tag: "40",   percent: 40,   icon: "Signal40" },
            { tag: "20",   percent: 20,   icon: "Signal20" },
            { tag: "19.9", percent: 19.9, icon: "Signal0" },
            { tag: "0",    percent: 0,    icon: "Signal0" },
        ]
    }

    function test_signalStrengthIcon(data) {
        var component = Qt.createComponent("qrc:/toolbar/SignalStrength.qml")
        compare(component.status, Component.Ready, component.errorString())
        var item = createTemporaryObject(component, testCase, { "percent": data.percent })
        verify(item)
        compare(item.iconSource, "/qmlimages/" + data.icon + ".svg")
    }

    function test_rulerTexts_data() {
        return [
            { tag: "999.9 m",  meters: 999.9,  text: "999.9 m" },
            { tag: "1000 m",   meters: 1000,   text: "1000.0 m" },
            { tag: "1000.4 m", meters: 1000.4, text: "1.00 km" },
            { tag: "12345 m",  meters: 12345,  text: "12.35 km" },
            { tag: "0 m",      meters: 0,      text: "0.0 m" },
        ]
    }

    function test_rulerTexts(data) {
        compare(InstrumentText.rulerDistanceText(data.meters), data.text)
    }

    function test_otherTexts() {
        compare(InstrumentText.rulerAzimuthText(45.25), "45.3 °")
        compare(InstrumentText.legDistanceText(12.34), "12.3m")
    }

    // A vehicle as the instruments read it: facts whose displayed value
    // (batched by the vehicle) follows the raw value.
    Component {
        id: _fakeVehicleComponent
        QtObject {
            property QtObject roll:    QtObject { property real rawValue: 10;  property real value: rawValue }
            property QtObject pitch:   QtObject { property real rawValue: -5;  property real value: rawValue }
            property QtObject heading: QtObject { property real rawValue: 7.6; property real value: rawValue }
        }
    }

    Component { id: _attitudeComponent; VntAttitudeWidget { size: 200; showHeading: true } }
    Component { id: _compassComponent;  VntCompassWidget { size: 200 } }
    Component { id: _hudComponent;      VntAttitudeHUD { width: 200; height: 200 } }

    function test_attitudeHeading() {
        var widget = createTemporaryObject(_attitudeComponent, testCase)
        compare(findChild(widget, "headingText").text, "OFF")
        compare(widget._rollAngle, 0)
        compare(widget._pitchAngle, 0)

        widget.vehicle = createTemporaryObject(_fakeVehicleComponent, testCase)
        compare(findChild(widget, "headingText").text, "008")
        compare(widget._rollAngle, 10)

        var compass = createTemporaryObject(_compassComponent, testCase)
        compare(findChild(compass, "headingText").text, "OFF")
        compass.vehicle = widget.vehicle
        compare(findChild(compass, "headingText").text, "008")
    }

    Component { id: _ringComponent; CompassRing { size: 200 } }

    // The round instruments are drawn without shader effects (which Qt
    // Quick's software scene graph does not draw: an instrument behind a
    // shader mask shows nothing there). The sky and ground are a disc and a
    // disc segment whose horizon lies one instrument height below the centre
    // per 45 degrees of pitch, turned by -roll.
    function _shaderItems(item) {
        var found = []
        var text = String(item)
        if (text.indexOf("ShaderEffect") >= 0 || text.indexOf("OpacityMask") >= 0) {
            found.push(text)
        }
        for (var i = 0; i < item.children.length; ++i) {
            found = found.concat(_shaderItems(item.children[i]))
        }
        return found
    }

    function test_instrumentsWithoutShaders() {
        var widget = createTemporaryObject(_attitudeComponent, testCase)
        compare(_shaderItems(widget), [])
        var ring = createTemporaryObject(_ringComponent, testCase)
        compare(_shaderItems(ring), [])
        // Shown as they are, not through a hidden source item.
        verify(findChild(ring, "compassPointer").parent.visible)
        verify(findChild(widget, "roundHorizon").visible)
    }

    // size 200: radius 100, horizon 100 + pitch * 200 / 45 from the top,
    // kept inside the circle.
    function test_roundHorizon_data() {
        return [
            { tag: "level",        roll: 0,   pitch: 0,   horizonY: 100,   halfChord: 100 },
            { tag: "nose up 9",    roll: 5,   pitch: 9,   horizonY: 140,   halfChord: 91.652 },
            { tag: "nose down 9",  roll: -5,  pitch: -9,  horizonY: 60,    halfChord: 91.652 },
            { tag: "nose up 30",   roll: 0,   pitch: 30,  horizonY: 200,   halfChord: 0 },
            { tag: "nose down 30", roll: 30,  pitch: -30, horizonY: 0.01,  halfChord: 1.414 },
        ]
    }

    function test_roundHorizon(data) {
        var widget = createTemporaryObject(_attitudeComponent, testCase)
        var vehicle = createTemporaryObject(_fakeVehicleComponent, testCase)
        vehicle.roll.rawValue = data.roll
        vehicle.pitch.rawValue = data.pitch
        widget.vehicle = vehicle
        var horizon = findChild(widget, "roundHorizon")
        fuzzyCompare(horizon._horizonY, data.horizonY, 0.001)
        fuzzyCompare(horizon._halfChord, data.halfChord, 0.001)
        fuzzyCompare(horizon.transform[0].angle, -data.roll, 0.001)
        compare(horizon.transform[0].origin.x, 100)
        compare(horizon.transform[0].origin.y, 100)
        // The ground is the larger part of the disc while the horizon lies above the centre.
        compare(horizon.data[1].pathElements[1].useLargeArc, data.horizonY < 100)
    }

    // The compass shows the heading by what turns: the pointer turns with the
    // heading, about the ring's centre, over the fixed north-up dial (which
    // carries no arrow of its own: SetupViewWindowTest looks at its picture).
    function test_compassPointerTurnsWithHeading() {
        var ring = createTemporaryObject(_ringComponent, testCase)
        var pointer = findChild(ring, "compassPointer")
        verify(pointer)
        compare(pointer.transform[0].angle, 0)
        ring.vehicle = createTemporaryObject(_fakeVehicleComponent, testCase)
        fuzzyCompare(pointer.transform[0].angle, 7.6, 0.001)
        ring.vehicle.heading.rawValue = 250
        fuzzyCompare(pointer.transform[0].angle, 250, 0.001)
        // Turned about the ring's centre.
        compare(pointer.transform[0].origin.x, pointer.width / 2)
        compare(pointer.transform[0].origin.y, pointer.height / 2)
    }

    // The summary's small dial: its needle's red head points at the heading.
    function test_summaryDialNeedle_data() {
        return [
            { tag: "north", heading: 0,   dx: 0,  dy: -1 },
            { tag: "east",  heading: 90,  dx: 1,  dy: 0 },
            { tag: "south", heading: 180, dx: 0,  dy: 1 },
            { tag: "west",  heading: 270, dx: -1, dy: 0 },
        ]
    }

    function test_summaryDialNeedle(data) {
        var component = Qt.createComponent("qrc:/qml/VehicleSummaryCompassDial.qml")
        compare(component.status, Component.Ready, component.errorString())
        var dial = createTemporaryObject(component, testCase, { "heading": data.heading, "headingValid": true })
        var head = findChild(dial, "needleHead")
        verify(head)
        var tip = head.mapToItem(dial, head.width / 2, 0)
        var half = dial.width / 2
        var length = dial.height * 0.38
        fuzzyCompare((tip.x - half) / length, data.dx, 0.05)
        fuzzyCompare((tip.y - half) / length, data.dy, 0.05)
        dial.headingValid = false
        verify(!findChild(dial, "compassNeedle").visible)
    }

    function test_hudLevelWhileInactive() {
        var hud = createTemporaryObject(_hudComponent, testCase, { "rollAngle": 30, "pitchAngle": 10 })
        compare(hud._rollAngle, 0)
        compare(hud._pitchAngle, 0)
        hud.active = true
        compare(hud._rollAngle, 30)
        compare(hud._pitchAngle, 10)
    }

    Component { id: _pitchComponent; VntPitchIndicator { size: 200 } }

    function test_pitchLadderNumbers() {
        var ladder = createTemporaryObject(_pitchComponent, testCase)
        var zero = findChild(ladder, "pitchRung0")
        verify(!findChild(zero, "pitchLabelLeft").visible)
        for (var pitch of [ 10, -10, 20, 80 ]) {
            var rung = findChild(ladder, "pitchRung" + pitch)
            verify(rung, pitch)
            verify(findChild(rung, "pitchLabelLeft").visible)
            verify(findChild(rung, "pitchLabelRight").visible)
        }
        verify(!findChild(findChild(ladder, "pitchRung15"), "pitchLabelLeft").visible)
    }

    Component { id: _barComponent; TelemetryValuesBar { } }

    function _unlockArea(bar) {
        var area = findChild(bar, "unlockArea")
        verify(area)
        return area
    }

    function test_telemetryBarUnlock() {
        var bar = createTemporaryObject(_barComponent, testCase)
        var grid = bar.valueGrid
        verify(!grid.settingsUnlocked)
        tryVerify(function() { return grid.columns.count > 0 })

        // Without a connected vehicle the cells' facts are missing: the values
        // show "--.--" and the editor asks for a vehicle.
        var value = findChild(grid, "cellValue")
        verify(value)
        compare(value.text, "--.--")
        var cell = grid.columns.get(0).get(0)
        var editor = createTemporaryObject(_editDialog, testCase, { "instrumentValueData": cell })
        verify(findChild(editor, "noVehicleText").visible)
        verify(!findChild(editor, "editGrid").visible)

        // Two clicks 800 ms or more apart leave it locked.
        mouseClick(_unlockArea(bar))
        wait(850)
        mouseClick(_unlockArea(bar))
        verify(!grid.settingsUnlocked)

        // A quick second click unlocks it.
        wait(850)
        mouseClick(_unlockArea(bar))
        mouseClick(_unlockArea(bar))
        verify(grid.settingsUnlocked)
        verify(!_unlockArea(bar).visible)

        var deleteColumn = findChild(grid, "deleteColumnButton")
        var deleteRow = findChild(grid, "deleteRowButton")
        verify(findChild(grid, "lockButton").visible)
        while (grid.columns.count > 1) {
            grid.deleteLastColumn()
        }
        verify(!deleteColumn.enabled)
        while (grid.rowCount > 1) {
            grid.deleteLastRow()
        }
        verify(!deleteRow.enabled)
        grid.resetToDefaults()

        // The lock button locks it again.
        // (after the double-click interval, or the press counts as a double click)
        wait(Qt.styleHints.mouseDoubleClickInterval + 100)
        mouseClick(findChild(grid, "lockButton"))
        verify(!grid.settingsUnlocked)
        verify(_unlockArea(bar).visible)
    }

    // A window that offers popup dialogs as the main window does.
    Component {
        id: _gridWindowComponent
        Window {
            width:      600
            height:     300
            visible:    true
            property alias grid:    _grid
            property var   opened:  []
            function showPopupDialogFromComponent(component, properties) {
                opened.push(properties)
                return null
            }
            HorizontalFactValueGrid {
                id:                     _grid
                userSettingsGroup:      telemetryBarUserSettingsGroup
                defaultSettingsGroup:   telemetryBarDefaultSettingsGroup
            }
        }
    }

    function test_unlockedCellClickOpensEditor() {
        var window = createTemporaryObject(_gridWindowComponent, testCase)
        var grid = window.grid
        tryVerify(function() { return grid.columns.count > 0 })
        var value = findChild(grid, "cellValue")
        tryVerify(function() { return value.width > 0 })
        mouseClick(value)
        compare(window.opened.length, 0)

        grid.settingsUnlocked = true
        wait(Qt.styleHints.mouseDoubleClickInterval + 100)
        mouseClick(value)
        compare(window.opened.length, 1)
        compare(window.opened[0].instrumentValueData, grid.columns.get(0).get(0))
        window.close()
    }

    // A value column grows at once and shrinks at most once per 30 s.
    function test_valueColumnWidth() {
        var window = createTemporaryObject(_gridWindowComponent, testCase)
        var grid = window.grid
        tryVerify(function() { return grid.columns.count > 0 })
        var value = findChild(grid, "cellValue")
        var column = value.parent.parent
        verify(column._valueContentWidthChanged !== undefined)
        var widest = value.contentWidth

        column._valueContentWidthChanged(widest + 200)
        compare(column._valueWidth, widest + 200)
        column._lastCheck = Date.now()
        column._valueContentWidthChanged(widest)
        compare(column._valueWidth, widest + 200)

        column._lastCheck = Date.now() - 31 * 1000
        column._valueContentWidthChanged(widest)
        verify(column._valueWidth < widest + 200)
        window.close()
    }

    // What the tool-bar indicators show for the values a vehicle sends.
    function test_indicatorTexts_data() {
        return [
            { tag: "no fix",     fn: "gpsFixText",   args: [0],          result: "No fix" },
            { tag: "1 no fix",   fn: "gpsFixText",   args: [1],          result: "No fix" },
            { tag: "2D",         fn: "gpsFixText",   args: [2],          result: "2D" },
            { tag: "3D",         fn: "gpsFixText",   args: [3],          result: "3D" },
            { tag: "RTK float",  fn: "gpsFixText",   args: [5],          result: "RTK float" },
            { tag: "RTK fixed",  fn: "gpsFixText",   args: [6],          result: "RTK fixed" },
            { tag: "fix 1 lvl",  fn: "gpsFixLevel",  args: [1],          result: "critical" },
            { tag: "fix 2 lvl",  fn: "gpsFixLevel",  args: [2],          result: "warning" },
            { tag: "fix 3 lvl",  fn: "gpsFixLevel",  args: [3],          result: "good" },
            { tag: "bat 31",     fn: "batteryLevel", args: [31, 1],      result: "good" },
            { tag: "bat 30",     fn: "batteryLevel", args: [30, 1],      result: "warning" },
            { tag: "bat 15",     fn: "batteryLevel", args: [15, 1],      result: "critical" },
            { tag: "bat state low",       fn: "batteryLevel", args: [90, 2], result: "warning" },
            { tag: "bat state critical",  fn: "batteryLevel", args: [90, 3], result: "critical" },
            { tag: "bat state emergency", fn: "batteryLevel", args: [90, 4], result: "critical" },
            { tag: "bat state failed",    fn: "batteryLevel", args: [90, 5], result: "critical" },
            { tag: "bat state charging",  fn: "batteryLevel", args: [90, 7], result: "good" },
            { tag: "bat unknown",         fn: "batteryLevel", args: [NaN, 0], result: "unknown" },
            { tag: "bat text",       fn: "batteryText",  args: [80, 16.3],   result: "80% 16.3 V" },
            { tag: "bat text no V",  fn: "batteryText",  args: [80, NaN],    result: "80%" },
            { tag: "bat text none",  fn: "batteryText",  args: [NaN, 0],     result: "--" },
            { tag: "link 0 loss",    fn: "linkQuality",  args: [0],          result: 100 },
            { tag: "link 12.6 loss", fn: "linkQuality",  args: [12.6],       result: 87 },
            { tag: "link level 90",  fn: "linkLevel",    args: [90, false],  result: "good" },
            { tag: "link level 89",  fn: "linkLevel",    args: [89, false],  result: "warning" },
            { tag: "link level 59",  fn: "linkLevel",    args: [59, false],  result: "critical" },
            { tag: "link lost",      fn: "linkLevel",    args: [100, true],  result: "critical" },
        ]
    }

    function test_indicatorTexts(data) {
        compare(IndicatorText[data.fn].apply(null, data.args), data.result)
    }

    // A vehicle as the guided actions use it: records what it is asked to do.
    Component {
        id: _guidedVehicleComponent
        QtObject {
            property var  calls: []
            property bool flying: true
            property bool landing: false
            property bool takeoffVehicleSupported: true
            property bool pauseVehicleSupported: true
            property bool guidedModeSupported: true
            property var  coordinate: QtPositioning.coordinate(47.397, 8.545)
            property QtObject vehicleLinkManager: QtObject { property bool communicationLost: false }
            property QtObject altitudeRelative: QtObject { property real rawValue: 20 }
            function minimumTakeoffAltitude()            { return 2.5 }
            function startMission()                      { calls.push(["startMission"]) }
            function guidedModeTakeoff(alt)              { calls.push(["guidedModeTakeoff", alt]) }
            function guidedModeLand()                    { calls.push(["guidedModeLand"]) }
            function guidedModeRTL(smart)                { calls.push(["guidedModeRTL", smart]) }
            function pauseVehicle()                      { calls.push(["pauseVehicle"]) }
            function guidedModeChangeAltitude(alt, rel)  { calls.push(["guidedModeChangeAltitude", alt, rel]) }
            function guidedModeGotoLocation(coordinate)  { calls.push(["guidedModeGotoLocation", coordinate.latitude]) }
        }
    }
    Component { id: _guidedControllerComponent; GuidedActionsController { } }

    // Each confirmed guided action makes its one call on the vehicle; a go-to
    // point beyond the fly view's limit is never sent.
    function test_guidedActionsExecute_data() {
        var near = QtPositioning.coordinate(47.397, 8.545).atDistanceAndAzimuth(100, 45)
        var far = QtPositioning.coordinate(47.397, 8.545).atDistanceAndAzimuth(5000, 45)
        return [
            { tag: "takeoff",    action: 3, data: undefined, change: 15, call: ["guidedModeTakeoff", 15] },
            { tag: "land",       action: 4, data: undefined, change: 0,  call: ["guidedModeLand"] },
            { tag: "rtl",        action: 5, data: undefined, change: 0,  call: ["guidedModeRTL", false] },
            { tag: "pause",      action: 6, data: undefined, change: 0,  call: ["pauseVehicle"] },
            { tag: "change alt", action: 7, data: undefined, change: -5, call: ["guidedModeChangeAltitude", 15, true] },
            { tag: "no change",  action: 7, data: undefined, change: 0,  call: undefined },
            { tag: "goto near",  action: 8, data: near,      change: 0,  call: ["guidedModeGotoLocation", near.latitude] },
            { tag: "goto far",   action: 8, data: far,       change: 0,  call: undefined },
            { tag: "mission",    action: 1, data: undefined, change: 0,  call: ["startMission"] },
        ]
    }

    function test_guidedActionsExecute(data) {
        var vehicle = createTemporaryObject(_guidedVehicleComponent, testCase)
        var controller = createTemporaryObject(_guidedControllerComponent, testCase, { "activeVehicle": vehicle })
        var executed = []
        controller.actionExecuted.connect(function(action, actionData) { executed.push(action) })
        controller.executeAction(data.action, data.data, data.change, false)
        if (data.call === undefined) {
            compare(vehicle.calls.length, 0)
            // Nothing went to the vehicle: the fly view's go-to mark is not replaced.
            compare(executed, [])
        } else {
            compare(vehicle.calls.length, 1)
            compare(vehicle.calls[0], data.call)
            compare(executed, [data.action])
        }
    }

    // Actions offered: on the ground only take-off and the mission start;
    // in the air the flight actions; none while the link is lost.
    function test_guidedActionsOffered() {
        var vehicle = createTemporaryObject(_guidedVehicleComponent, testCase, { "flying": false })
        var controller = createTemporaryObject(_guidedControllerComponent, testCase, { "activeVehicle": vehicle })
        verify(controller.showTakeoff)
        verify(!controller.showLand && !controller.showRTL && !controller.showGoto && !controller.showChangeAlt)
        vehicle.flying = true
        verify(!controller.showTakeoff)
        verify(controller.showLand && controller.showRTL && controller.showPause && controller.showGoto && controller.showChangeAlt)
        vehicle.vehicleLinkManager.communicationLost = true
        verify(!controller.showLand && !controller.showRTL && !controller.showPause && !controller.showGoto)
    }

    // Stands in for the guided-action controller and the altitude slider.
    Component {
        id: _fakeControllerComponent
        QtObject {
            property var confirmDialog
            property var executed: []
            function executeAction(action, actionData, altitudeChange, optionChecked) {
                executed.push({ "action": action, "altitudeChange": altitudeChange, "optionChecked": optionChecked })
            }
        }
    }
    Component {
        id: _fakeSliderComponent
        QtObject {
            property bool visible: false
            function getAltitudeChangeValue() { return 12.5 }
        }
    }
    Component { id: _confirmComponent; GuidedActionConfirm { } }

    function test_confirmDelayedShow() {
        var controller = createTemporaryObject(_fakeControllerComponent, testCase)
        var confirm = createTemporaryObject(_confirmComponent, testCase, { "guidedController": controller })
        compare(controller.confirmDialog, confirm)
        verify(!confirm.visible)
        confirm.show(false)
        wait(500)
        verify(!confirm.visible)
        tryCompare(confirm, "visible", true, 1500)

        confirm.confirmCancelled()
        verify(!confirm.visible)
        confirm.show(true)
        verify(confirm.visible)
    }

    function test_confirmCancelWithinDelay() {
        var controller = createTemporaryObject(_fakeControllerComponent, testCase)
        var confirm = createTemporaryObject(_confirmComponent, testCase, { "guidedController": controller })
        var slider = createTemporaryObject(_fakeSliderComponent, testCase, { "visible": true })
        confirm.altitudeSlider = slider
        confirm.show(false)
        wait(300)
        confirm.confirmCancelled()
        wait(1200)
        verify(!confirm.visible)
        verify(!slider.visible)

        // The cancel button of the shown bar.
        slider.visible = true
        confirm.show(true)
        mouseClick(findChild(confirm, "confirmCancel"))
        verify(!confirm.visible)
        verify(!slider.visible)
        compare(controller.executed.length, 0)

        // hideTrigger cancels as well.
        confirm.show(false)
        confirm.hideTrigger = true
        compare(confirm.hideTrigger, false)
        wait(1200)
        verify(!confirm.visible)
    }

    function test_confirmExecutes_data() {
        return [
            { tag: "slider hidden", sliderVisible: false, altitudeChange: 0 },
            { tag: "slider shown",  sliderVisible: true,  altitudeChange: 12.5 },
        ]
    }

    function test_confirmExecutes(data) {
        var controller = createTemporaryObject(_fakeControllerComponent, testCase)
        var slider = createTemporaryObject(_fakeSliderComponent, testCase, { "visible": data.sliderVisible })
        var confirm = createTemporaryObject(_confirmComponent, testCase, { "guidedController": controller, "altitudeSlider": slider })
        confirm.action = 7
        confirm.show(true)
        findChild(confirm, "confirmSlider").accept()
        verify(!confirm.visible)
        verify(!slider.visible)
        compare(controller.executed.length, 1)
        compare(controller.executed[0].action, 7)
        compare(controller.executed[0].altitudeChange, data.altitudeChange)
    }

    Component {
        id: _mapComponent
        Map {
            width:      600
            height:     400
            plugin:     Plugin { name: "itemsoverlay" }
            center:     QtPositioning.coordinate(47.397, 8.545)
            zoomLevel:  16
        }
    }

    Component { id: _rulerComponent; MorvikMapRuler { } }

    function test_rulerShowsAndDeletes() {
        var map = createTemporaryObject(_mapComponent, testCase)
        var before = map.mapItems.length
        var start = QtPositioning.coordinate(47.397, 8.545)
        var ruler = _rulerComponent.createObject(map, { "_coord1": start, "_coord2": start.atDistanceAndAzimuth(1000.4, 90) })
        compare(map.mapItems.length, before + 4)
        compare(ruler.distanceText, "1.00 km")
        compare(ruler.azimuthText, "90.0 °")
        var destroyed = false
        ruler.destroySignal.connect(function() { destroyed = true })
        ruler._delete()
        verify(destroyed)
        tryVerify(function() { return map.mapItems.length === before })
    }

    // The map the items made by _slowMakingComponent go on.
    property var _makingMap: null

    Component {
        id: _slowMakingComponent
        Item {
            ShapeVertexHandle {
                map:        testCase._makingMap
                handleName: "cancelledHandle"
                coordinate: QtPositioning.coordinate(47.397, 8.545)
            }
            MorvikMapObject {
                map:        testCase._makingMap
                component:  Component { MapQuickItem { objectName: "cancelledMapObject" } }
            }
            // Holds the making back after the map is bound above.
            Repeater { model: 3000; Item { } }
        }
    }
    Component { id: _asyncLoaderComponent; Loader { asynchronous: true; active: false } }

    // A drag handle or map object made asynchronously (an edit's handles
    // are) whose making is cancelled half way, as when the edit ends at
    // once, leaves nothing on the map.
    function test_cancelledMakingLeavesNothingOnMap() {
        var map = createTemporaryObject(_mapComponent, testCase)
        _makingMap = map
        var itemsBefore = map.mapItems.length
        var loader = createTemporaryObject(_asyncLoaderComponent, testCase, { "sourceComponent": _slowMakingComponent })
        loader.active = true
        // Cancelled as soon as something went on the map: the making, held
        // back, has not ended then.
        while (loader.status === Loader.Loading && map.mapItems.length === itemsBefore) {
            wait(1)
        }
        verify(loader.status === Loader.Loading, "the making ended before it could be cancelled")
        loader.active = false
        // What the cancelled making made goes with the event loop's next
        // turns; a slow (sanitized) build takes more of them.
        tryVerify(function() { return map.mapItems.length === itemsBefore && _collect(map, "cancelledHandle").length === 0 }, 5000,
                  "something of the cancelled making stayed on the map")
        _makingMap = null
    }

    Component {
        id: _segmentComponent
        QtObject {
            property var  coordinate1:      QtPositioning.coordinate(47.397, 8.545)
            property var  coordinate2:      QtPositioning.coordinate(47.398, 8.546)
            property bool terrainCollision: false
        }
    }
    Component { id: _legsComponent; MissionLineView { } }
    Component { id: _legsModelComponent; ListModel { dynamicRoles: true } }

    // Every item below item with objectName.
    function _collect(item, objectName) {
        var found = []
        var children = item.children ? item.children : []
        for (var i = 0; i < children.length; i++) {
            if (children[i].objectName === objectName) {
                found.push(children[i])
            }
            found = found.concat(_collect(children[i], objectName))
        }
        return found
    }

    function test_missionLegCollisionIsRed() {
        var map = createTemporaryObject(_mapComponent, testCase)
        var model = createTemporaryObject(_legsModelComponent, testCase)
        var clear = createTemporaryObject(_segmentComponent, testCase)
        var colliding = createTemporaryObject(_segmentComponent, testCase, { "terrainCollision": true })
        model.append({ "object": clear })
        model.append({ "object": colliding })
        var legs = _legsComponent.createObject(map, { "model": model })
        map.addMapItemView(legs)
        var found = []
        tryVerify(function() { found = _collect(map, "missionLeg"); return found.length === 2 })
        var colors = [ String(found[0].line.color), String(found[1].line.color) ]
        verify(colors.indexOf("#ff0000") >= 0, colors)
        verify(colors.indexOf(String(Vantora.globalPalette.mapMissionTrajectory)) >= 0, colors)
        compare(found[0].path.length, 2)
        map.removeMapItemView(legs)
        legs.destroy()
    }

    Component {
        id: _callbackComponent
        QtObject {
            property int    started: 0
            property var    finishedPath: null
            function polygonCaptureStarted()        { started++ }
            function polygonCaptureFinished(path)   { finishedPath = path }
            function polygonAdjustStarted()         { }
            function polygonAdjustVertex(i, c)      { }
            function polygonAdjustFinished()        { }
        }
    }
    Component { id: _polygonEditorComponent; PolygonEditor { } }

    function test_polygonCapture() {
        var map = createTemporaryObject(_mapComponent, testCase)
        var callback = createTemporaryObject(_callbackComponent, testCase)
        var editor = createTemporaryObject(_polygonEditorComponent, testCase, { "map": map, "callbackObject": callback })
        editor.startCapturePolygon()
        compare(callback.started, 1)
        verify(editor.drawingPolygon)
        var area = findChild(map, "polygonCaptureArea")
        verify(area)

        // Desktop capture: a click fixes the moving point, a move starts the next one.
        // (The first move only brings the mouse over the map.)
        mouseMove(area, 50, 50)
        mouseClick(area, 100, 100)
        mouseMove(area, 300, 100)
        mouseClick(area, 300, 100)
        mouseMove(area, 300, 300)
        verify(!editor.polygonReady)
        verify(!editor.finishCapturePolygon())
        verify(editor.drawingPolygon)

        mouseClick(area, 300, 300)
        mouseMove(area, 100, 300)
        mouseClick(area, 100, 300)
        verify(editor.polygonReady)
        compare(editor._currentPolygon.path.length, 4)

        // A click whose last edge crosses the first edge is ignored.
        mouseMove(area, 200, 50)
        mouseClick(area, 200, 50)
        compare(editor._currentPolygon.path.length, 4)

        verify(editor.finishCapturePolygon())
        verify(!editor.drawingPolygon)
        compare(callback.finishedPath.length, 4)
        tryVerify(function() { return findChild(map, "polygonCaptureArea") === null })
    }

    Component { id: _guidedActionList;     GuidedActionList { } }
    Component { id: _customLayer;          FlyViewCustomLayer { } }
    Component { id: _toolStrip;            FlyViewToolStrip { } }
    Component { id: _instrumentWidget;     VntInstrumentWidget { width: 300 } }
    Component { id: _instrumentAlternate;  VntInstrumentWidgetAlternate { width: 200 } }
    Component { id: _compassRing;          CompassRing { } }
    Component { id: _horizon;              VntArtificialHorizon { width: 100; height: 100 } }
    Component { id: _cameraTrigger;        CameraTriggerIndicator { } }
    Component { id: _lineArrow;            MapLineArrow { } }
    Component { id: _wayPointDistance;     MapWayPointDistance { } }
    Component { id: _indicatorDrag;        MissionItemIndicatorDrag { } }
    Component { id: _videoBackground;      VntVideoBackground { } }
    Component { id: _factGrid;             FactTextFieldGrid { } }
    Component { id: _editDialog;           InstrumentValueEditDialog { } }
    Component { id: _guidedActionBar;      GuidedActionBar { } }
    Component { id: _altitudeSliderUnit;   GuidedAltitudeSlider { } }
    Component { id: _vehicleMapItem;       VehicleMapItem { } }

    // Every unit of the fly view loads without warnings (the run fails on any).
    function test_unitsLoad_data() {
        return [
            { tag: "GuidedActionList",             component: _guidedActionList },
            { tag: "FlyViewCustomLayer",           component: _customLayer },
            { tag: "FlyViewToolStrip",             component: _toolStrip },
            { tag: "VntInstrumentWidget",          component: _instrumentWidget },
            { tag: "VntInstrumentWidgetAlternate", component: _instrumentAlternate },
            { tag: "CompassRing",                  component: _compassRing },
            { tag: "VntArtificialHorizon",         component: _horizon },
            { tag: "CameraTriggerIndicator",       component: _cameraTrigger },
            { tag: "MapLineArrow",                 component: _lineArrow },
            { tag: "MapWayPointDistance",          component: _wayPointDistance },
            { tag: "MissionItemIndicatorDrag",     component: _indicatorDrag },
            { tag: "VntVideoBackground",           component: _videoBackground },
            { tag: "FactTextFieldGrid",            component: _factGrid },
            { tag: "InstrumentValueEditDialog",    component: _editDialog },
            { tag: "GuidedActionBar",              component: _guidedActionBar },
            { tag: "GuidedAltitudeSlider",         component: _altitudeSliderUnit },
            { tag: "VehicleMapItem",               component: _vehicleMapItem },
        ]
    }

    function test_unitsLoad(data) {
        var item = createTemporaryObject(data.component, testCase)
        verify(item, data.tag)
    }

    function test_pagesLoad_data() {
        return [
            { tag: "MockLink",       url: "qrc:/qml/MockLink.qml" },
            { tag: "PlanToolBar",    url: "qrc:/qml/PlanToolBar.qml" },
            { tag: "SignalStrength", url: "qrc:/toolbar/SignalStrength.qml" },
            { tag: "MessageIndicator",       url: "qrc:/toolbar/MessageIndicator.qml" },
            { tag: "GPSIndicator",           url: "qrc:/toolbar/GPSIndicator.qml" },
            { tag: "GPSIndicator2",          url: "qrc:/toolbar/GPSIndicator2.qml" },
            { tag: "TelemetryRSSIIndicator", url: "qrc:/toolbar/TelemetryRSSIIndicator.qml" },
            { tag: "BatteryIndicator",       url: "qrc:/toolbar/BatteryIndicator.qml" },
            { tag: "PhotoControl",           url: "qrc:/toolbar/PhotoControl.qml" },
            { tag: "MultiVehicleSelector",   url: "qrc:/toolbar/MultiVehicleSelector.qml" },
            { tag: "ModeIndicator",          url: "qrc:/toolbar/ModeIndicator.qml" },
            { tag: "ArmedIndicator",         url: "qrc:/toolbar/ArmedIndicator.qml" },
            { tag: "JoystickIndicator",      url: "qrc:/toolbar/JoystickIndicator.qml" },
            { tag: "GPSRTKIndicator",        url: "qrc:/toolbar/GPSRTKIndicator.qml" },
            { tag: "GeneralSettings",        url: "qrc:/qml/GeneralSettings.qml" },
            { tag: "MavlinkSettings",        url: "qrc:/qml/MavlinkSettings.qml" },
            { tag: "LinkSettings",           url: "qrc:/qml/LinkSettings.qml" },
            { tag: "UdpSettings",            url: "qrc:/qml/UdpSettings.qml" },
            { tag: "TcpSettings",            url: "qrc:/qml/TcpSettings.qml" },
            { tag: "SerialSettings",         url: "qrc:/qml/SerialSettings.qml" },
            { tag: "LogReplaySettings",      url: "qrc:/qml/LogReplaySettings.qml" },
            { tag: "OfflineMap",             url: "qrc:/qml/OfflineMap.qml" },
        ]
    }

    function test_pagesLoad(data) {
        var component = Qt.createComponent(data.url)
        compare(component.status, Component.Ready, component.errorString())
        verify(createTemporaryObject(component, testCase, { "width": 400, "height": 300 }))
    }

    function test_legDistanceAndArrow() {
        var start = QtPositioning.coordinate(47.397, 8.545)
        var end = start.atDistanceAndAzimuth(100, 90)
        var distance = createTemporaryObject(_wayPointDistance, testCase)
        verify(!distance.visible)
        distance.fromCoord = start
        distance.toCoord = end
        verify(distance.visible)
        compare(distance.sourceItem.text, "100.0m")
        var arrow = createTemporaryObject(_lineArrow, testCase, { "fromCoord": start, "toCoord": end })
        fuzzyCompare(arrow._heading, 90, 0.01)
        fuzzyCompare(arrow.coordinate.distanceTo(start), 25, 0.01)
    }
}
