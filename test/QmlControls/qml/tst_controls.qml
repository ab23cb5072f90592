import QtQuick 2.15
import QtTest 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Controls that hold logic: the level gauge, the number offset of the
// vendor's combo box, the radio picture's buttons, the motor diagram, the
// mission badge, the thumb pad and the button border.
TestCase {
    id:     testCase
    name:   "Controls"
    when:   windowShown
    visible: true
    width:  800
    height: 600

    Component { id: _circleComponent; VntCircleProcBar { width: 100; height: 100; visible: false } }

    function test_circleBarSettles_data() {
        return [ { tag: "66", range: 66, settled: 64 }, { tag: "68", range: 68, settled: 68 }, { tag: "0", range: 0, settled: 0 } ]
    }

    function test_circleBarSettles(data) {
        var bar = createTemporaryObject(_circleComponent, testCase, { "rangeValue": data.range })
        var seen = []
        for (var i = 0; i < 40; i++) {
            bar._step()
            seen.push(bar.nowRange)
            verify(bar.nowRange % 4 === 0)
        }
        compare(bar.nowRange, data.settled)
        compare(seen[0], data.range > 0 ? 4 : 0)
    }

    function test_circleBarRunsOnTimer() {
        var bar = createTemporaryObject(_circleComponent, testCase, { "rangeValue": 20, "visible": true })
        tryCompare(bar, "nowRange", 20, 3000)
        _leaveWindow(bar)
    }

    // Qt's Canvas frees the texture of its last frame when it leaves the
    // window (Repeater, Loader and the views take an item out of the window
    // before they delete it), not when it is deleted while still in it, as
    // the temporary objects are at the end of a test: a canvas that has drawn
    // leaves the window first, and the next frame frees its texture.
    function _leaveWindow(canvas) {
        canvas.parent = null
        verify(waitForRendering(testCase, 5000))
    }

    Component { id: _sliderSwitchComponent; SliderSwitch { confirmText: "Slide to confirm"; width: 300; height: 40 } }
    SignalSpy { id: _acceptSpy; signalName: "accept" }

    // A full slide confirms however fast it is (here: one move event from the
    // start to the end); a slide that stops short does not.
    function test_sliderSwitchConfirmsAtAnySpeed_data() {
        return [ { tag: "release at the end", to: 295, steps: 0, accepted: 1 },
                 { tag: "full, one step", to: 295, steps: 1, accepted: 1 },
                 { tag: "full, many steps", to: 295, steps: 20, accepted: 1 },
                 { tag: "half way", to: 150, steps: 1, accepted: 0 } ]
    }

    function test_sliderSwitchConfirmsAtAnySpeed(data) {
        var slider = createTemporaryObject(_sliderSwitchComponent, testCase)
        _acceptSpy.clear()
        _acceptSpy.target = slider
        waitForRendering(slider)
        mousePress(slider, 20, 20)
        for (var i = 1; i <= data.steps; i++) {
            mouseMove(slider, 20 + (data.to - 20) * i / data.steps, 20)
        }
        mouseRelease(slider, data.to, 20)
        compare(_acceptSpy.count, data.accepted)
    }

    Component { id: _morvikComboComponent; MorvikComboBox { } }

    function test_morvikComboOffset() {
        var combo = createTemporaryObject(_morvikComboComponent, testCase, { "model": [ 0, 1, 2 ], "_numberOffset": "1" })
        compare(combo._shown(combo._entryValue(0)), 1)
        compare(combo._shown(combo._entryValue(2)), 3)
        compare(findChild(combo, "shownText").text, "1")
        combo.currentIndex = 2
        compare(findChild(combo, "shownText").text, "3")

        var plain = createTemporaryObject(_morvikComboComponent, testCase, { "model": [ "a", "b" ] })
        compare(findChild(plain, "shownText").text, "a")
        var texts = createTemporaryObject(_morvikComboComponent, testCase, { "model": [ "CH" ], "_numberOffset": "1" })
        compare(findChild(texts, "shownText").text, "CH1")
    }

    Component { id: _comboComponent; VntComboBox { width: 60 } }

    // Every entry of the open list shows whole and inside the window, also
    // for a box narrower than its entries at the window's right edge, as the
    // route's finish action sits in the vendor's mission panel.
    function test_comboEntriesShowWhole_data() {
        return [ { tag: "at the left edge", x: 0, sizeToContents: false },
                 { tag: "at the right edge", x: testCase.width - 60, sizeToContents: false },
                 { tag: "at the right edge, sized to contents", x: testCase.width - 60, sizeToContents: true } ]
    }

    function test_comboEntriesShowWhole(data) {
        var entries = [ "a", "A much longer entry than the box", "Return to home" ]
        var combo = createTemporaryObject(_comboComponent, testCase,
                                          { "x": data.x, "model": entries, "sizeToContents": data.sizeToContents })
        combo.popup.open()
        tryCompare(combo.popup, "opened", true)
        var list = combo.popup.contentItem
        for (var i = 0; i < entries.length; i++) {
            var entry = list.itemAtIndex(i)
            verify(entry, entries[i])
            var text = entry.contentItem
            compare(text.text, entries[i])
            verify(text.implicitWidth <= text.width + 0.5, entries[i] + ": " + text.implicitWidth + " in " + text.width)
            var shown = text.mapToItem(testCase, 0, 0)
            verify(shown.x >= 0, entries[i] + " starts at " + shown.x)
            verify(shown.x + text.implicitWidth <= testCase.width, entries[i] + " ends at " + (shown.x + text.implicitWidth))
        }
        verify(combo.popup.width >= combo.width)
        combo.popup.close()
    }

    Component { id: _rcComponent; RCView { width: 400; height: 300 } }
    Component { id: _wideRcComponent; RCView { width: 600; height: 300 } }

    // The sticks sit on the picture as drawn: in a box wider than the picture
    // (400 x 300 drawn in 600 x 300) the left stick's centre is 0.223 of the
    // drawn width left of the middle, and full throttle moves it up by 0.2 x
    // 50 % of the drawn width.
    function test_rcViewSticksOnThePicture() {
        var view = createTemporaryObject(_wideRcComponent, testCase, { "hand_type": 0 })
        tryCompare(view, "status", Image.Ready)
        compare(view.paintedWidth, 400)
        var dot = findChild(view, "leftStickDot")
        verify(dot)
        fuzzyCompare(dot.x + dot.width / 2, 300 - 0.223 * 400, 0.01)
        fuzzyCompare(dot.y + dot.height / 2, 150 + 0.125 * 300, 0.01)
        view.thr_value = 50
        fuzzyCompare(dot.y + dot.height / 2, 150 + 0.125 * 300 - 40, 0.01)
        var right = findChild(view, "rightStickDot")
        fuzzyCompare(right.x + right.width / 2, 300 + 0.227 * 400, 0.01)
    }

    function test_rcViewButtonCount_data() {
        return [
            { tag: "4 channels", channels: 4, shown: [ false, false, false, false ] },
            { tag: "6 channels", channels: 6, shown: [ true, true, false, false ] },
            { tag: "8 channels", channels: 8, shown: [ true, true, true, true ] },
        ]
    }

    function test_rcViewButtonCount(data) {
        var view = createTemporaryObject(_rcComponent, testCase, { "chan_count": data.channels })
        for (var i = 0; i < 4; i++) {
            compare(findChild(view, "rcButton" + (i + 1)).visible, data.shown[i], "button " + (i + 1))
        }
        view.showHelp = true
        for (var j = 0; j < 4; j++) {
            verify(findChild(view, "rcButton" + (j + 1)).visible)
        }
    }

    Component { id: _motorComponent; MultiRotorMotorDisplay { width: 200; height: 200 } }

    function test_motorDisplay_data() {
        return [
            { tag: "3 motors",      count: 3, coaxial: false, top: 0, bottom: 0 },
            { tag: "6 coaxial",     count: 6, coaxial: true,  top: 0, bottom: 0 },
            { tag: "6 flat",        count: 6, coaxial: false, top: 6, bottom: 0 },
            { tag: "8 coaxial",     count: 8, coaxial: true,  top: 4, bottom: 4 },
        ]
    }

    function test_motorDisplay(data) {
        var display = createTemporaryObject(_motorComponent, testCase, { "motorCount": data.count, "coaxial": data.coaxial })
        compare(findChild(display, "topRotors").count, data.top)
        compare(findChild(display, "bottomRotors").count, data.bottom)
    }

    Component { id: _badgeComponent; MissionItemIndexLabel { } }

    function test_missionBadge() {
        var badge = createTemporaryObject(_badgeComponent, testCase, { "label": "Takeoff", "index": 0 })
        compare(badge.shownIndex, "T")
        badge.index = 5
        compare(badge.shownIndex, "5")
        badge.showSequenceNumbers = false
        compare(badge.shownIndex, "")
        verify(badge._normalRadius % 2 === 1)
        verify(badge._smallRadius % 2 === 1)
    }

    Component { id: _padComponent; JoystickThumbPad { width: 100; height: 100 } }

    function test_thumbPad() {
        var pad = createTemporaryObject(_padComponent, testCase, { "yAxisReCenter": false, "yAxisPositiveRangeOnly": true })
        compare(pad.stickPositionY, 100)
        compare(pad.yAxis, 0)
        pad.stickPositionY = 0
        compare(pad.yAxis, 1)
        pad.reCenter()
        compare(pad.stickPositionY, 0)     // the throttle keeps its position

        var centred = createTemporaryObject(_padComponent, testCase)
        centred.stickPositionY = 100
        compare(centred.yAxis, -1)
        centred.stickPositionX = 100
        compare(centred.xAxis, 1)
        centred.reCenter()
        compare(centred.stickPositionY, 50)
        compare(centred.xAxis, 0)
    }

    // A pad hidden under the finger (its press taken away, never released)
    // lets the stick go as a release would.
    function test_thumbPadLetsGoWhenHidden() {
        var pad = createTemporaryObject(_padComponent, testCase)
        mousePress(pad, 50, 50)
        mouseMove(pad, 95, 10)
        tryVerify(function() { return pad.xAxis > 0.5 && pad.yAxis > 0.5 })
        pad.visible = false
        tryCompare(pad, "xAxis", 0)
        tryCompare(pad, "yAxis", 0)
        mouseRelease(pad, 95, 10)
    }

    Component { id: _buttonComponent; VntButton { text: "B" } }
    Component { id: _paletteComponent; VntPalette { } }

    function test_buttonBorderByTheme() {
        var palette = createTemporaryObject(_paletteComponent, testCase)
        var theme = palette.globalTheme
        palette.globalTheme = VntPalette.Dark
        var button = createTemporaryObject(_buttonComponent, testCase)
        compare(button.background.border.width, 0)
        palette.globalTheme = VntPalette.Light
        compare(button.background.border.width, 1)
        palette.globalTheme = theme
    }

    Component {
        id: _menuComponent
        VntMenu {
            VntMenuItem { text: "Load from file for review..." }
            VntMenuSeparator { }
            VntMenuItem { text: "Save to file..." }
        }
    }
    Component { id: _optionsComponent; VntOptionsComboBox { model: [ { text: "Show grid", checked: true }, { text: "Show labels", checked: false } ] } }

    // Menus and drop lists draw in the station's palette: in the dark theme
    // light text on the dark window, never the desktop's black text.
    function test_dropDownsUsePalette_data() {
        return [ { tag: "dark", theme: VntPalette.Dark }, { tag: "light", theme: VntPalette.Light } ]
    }

    function test_dropDownsUsePalette(data) {
        var palette = createTemporaryObject(_paletteComponent, testCase)
        var theme = palette.globalTheme
        palette.globalTheme = data.theme
        palette.colorGroupEnabled = true

        var menu = createTemporaryObject(_menuComponent, testCase)
        menu.open()
        tryCompare(menu, "opened", true)
        compare(String(menu.background.color), String(palette.window))
        for (var i of [0, 2]) {
            var item = menu.itemAt(i)
            compare(String(item.contentItem.color), String(palette.text))
        }

        var options = createTemporaryObject(_optionsComponent, testCase)
        options.popup.open()
        tryCompare(options.popup, "opened", true)
        var entry = null
        tryVerify(function() { entry = options.popup.contentItem.itemAtIndex(0); return entry !== null })
        compare(String(entry.contentItem.color), String(palette.text))
        compare(String(entry.indicator.border.color), String(palette.text))
        compare(String(options.popup.background.color), String(palette.window))
        options.popup.close()
        menu.close()
        palette.globalTheme = theme
    }

    Component { id: _labelComponent; VntLabel { } }

    // Texts from vehicles and servers are not interpreted as rich text.
    function test_labelsArePlainText() {
        var label = createTemporaryObject(_labelComponent, testCase, { "text": "<b>bold</b>" })
        compare(label.textFormat, Text.PlainText)
    }

    Component { id: _flickComponent; VntFlickable { width: 100; height: 100; contentWidth: 100; contentHeight: 50 } }

    function _verticalIndicator(flick) {
        for (var i = 0; i < flick.children.length; i++) {
            var child = flick.children[i]
            if (child.vertical === true && child._fade !== undefined) {
                return child
            }
        }
        return null
    }

    // While the content fits, the scroll indicator is hidden and content
    // changes do not animate it (each animation step would draw a frame);
    // once the content is larger it shows at 1 and fades to 0 in 2 s, and
    // every content change shows it again.
    function test_scrollIndicatorFadesOnlyWhenShown() {
        var flick = createTemporaryObject(_flickComponent, testCase)
        var indicator = _verticalIndicator(flick)
        verify(indicator)
        verify(!indicator.visible)
        var changes = 0
        var onOpacity = function() { changes++ }
        indicator.opacityChanged.connect(onOpacity)
        for (var i = 0; i < 5; i++) {
            flick.contentHeight = 60 + i
            wait(50)
        }
        compare(changes, 0)
        compare(indicator.opacity, 0)

        flick.contentHeight = 300
        verify(indicator.visible)
        verify(changes > 0)
        tryVerify(function() { return indicator.opacity > 0 && indicator.opacity < 1 }, 3000)
        tryCompare(indicator, "opacity", 0, 10000)
        flick.contentHeight = 320
        tryVerify(function() { return indicator.opacity > 0.5 }, 1000)
        indicator.opacityChanged.disconnect(onOpacity)
    }
}
