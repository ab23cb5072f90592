import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Motor test: one slider per motor and an "All" slider, enabled only behind
// the safety switch. A raised slider spins its motor for _motorTimeoutSecs,
// then falls back to 0 (which stops the motor).
// The vehicle's command queue holds one motor test at a time (a second one
// would be refused as a duplicate), so the page sends its tests in turn, each
// after the previous one's result; a newer value for a motor replaces its
// unsent one.
SetupPage {
    id:             motorPage
    pageComponent:  pageComponent

    readonly property int _sliderHeight:        10
    readonly property int _motorTimeoutSecs:    3

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight

            FactPanelController { id: controller }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            readonly property var  _vehicle:    controller.vehicle
            readonly property int  _motorCount: _vehicle ? _vehicle.motorCount : -1

            readonly property int _cmdDoMotorTest: 209
            property var  _pendingTests:    []      // [motor, percent, timeoutSecs], oldest first
            property bool _testInFlight:    false

            function _motorTest(motor, percent, timeoutSecs) {
                var pending = _pendingTests.filter(function(test) { return test[0] !== motor })
                pending.push([motor, percent, timeoutSecs])
                _pendingTests = pending
                _sendNextTest()
            }

            function _sendNextTest() {
                if (_testInFlight || _pendingTests.length === 0 || !_vehicle) {
                    return
                }
                var test = _pendingTests[0]
                _pendingTests = _pendingTests.slice(1)
                _testInFlight = true
                _vehicle.motorTest(test[0], test[1], test[2], true)
            }

            Connections {
                target: innerColumn._vehicle
                function onMavCommandResult(vehicleId, targetComponent, command, ackResult, failureCode) {
                    if (command === innerColumn._cmdDoMotorTest) {
                        innerColumn._testInFlight = false
                        innerColumn._sendNextTest()
                    }
                }
            }

            function _resetAll() {
                for (var i = 0; i < sliderRepeater.count; i++) {
                    sliderRepeater.itemAt(i).motorSlider.value = 0
                }
                allSlider.value = 0
            }

            VntLabel {
                text:       qsTr("Warning: Unable to determine motor count")
                color:      vntPal.warningText
                visible:    innerColumn._motorCount === -1
            }

            Row {
                id:         sliderRow
                objectName: "sliderRow"
                spacing:    ScreenTools.defaultFontPixelWidth * 4
                enabled:    safetySwitch.checked

                Repeater {
                    id:         sliderRepeater
                    objectName: "sliderRepeater"
                    model:      innerColumn._motorCount === -1 ? 8 : innerColumn._motorCount

                    Column {
                        property alias motorSlider: slider
                        spacing: ScreenTools.defaultFontPixelHeight * 0.5

                        VntLabel {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: typeof vehicleComponent !== "undefined" && vehicleComponent && typeof vehicleComponent.motorIndexToLetter === "function"
                                  ? vehicleComponent.motorIndexToLetter(index) : (index + 1)
                        }

                        VntSlider {
                            id:             slider
                            objectName:     "motorSlider" + index
                            height:         ScreenTools.defaultFontPixelHeight * _sliderHeight
                            orientation:    Qt.Vertical
                            from:           0
                            to:             100
                            stepSize:       1
                            value:          0
                            live:           false

                            onValueChanged: {
                                innerColumn._motorTest(index + 1, value, value === 0 ? 0 : _motorTimeoutSecs)
                                if (value !== 0) {
                                    motorTimer.restart()
                                }
                            }

                            Timer {
                                id:         motorTimer
                                interval:   _motorTimeoutSecs * 1000
                                repeat:     false
                                running:    false
                                onTriggered: {
                                    allSlider.value = 0
                                    slider.value = 0
                                }
                            }
                        }
                    }
                }

                Column {
                    spacing: ScreenTools.defaultFontPixelHeight * 0.5

                    VntLabel {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("All")
                    }

                    VntSlider {
                        id:             allSlider
                        objectName:     "allSlider"
                        height:         ScreenTools.defaultFontPixelHeight * _sliderHeight
                        orientation:    Qt.Vertical
                        from:           0
                        to:             100
                        stepSize:       1
                        value:          0
                        live:           false

                        onValueChanged: {
                            for (var i = 0; i < sliderRepeater.count; i++) {
                                sliderRepeater.itemAt(i).motorSlider.value = value
                            }
                        }
                    }
                }
            }

            VntLabel {
                width:      innerColumn.width
                wrapMode:   Text.WordWrap
                text:       qsTr("Moving the sliders will causes the motors to spin. Make sure you remove all props.")
            }

            Row {
                spacing: ScreenTools.defaultFontPixelWidth

                VntSwitch {
                    id:         safetySwitch
                    objectName: "safetySwitch"
                    onClicked: {
                        if (!checked) {
                            innerColumn._resetAll()
                        }
                    }
                }

                VntLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    color:  vntPal.warningText
                    text:   safetySwitch.checked ? qsTr("Careful: Motor sliders are enabled") : qsTr("Propellers are removed - Enable motor sliders")
                }
            }
        }
    }
}
