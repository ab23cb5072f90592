import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Submarine motors: one slider per thruster (50 is stopped) that spins it
// while the vehicle is armed through the safety switch, a check box per
// thruster that reverses it (MOT_n_DIRECTION -1), the frame picture, and from
// firmware 4.0 the vehicle's own direction detection with its texts.
// Disarming (here or elsewhere) disables the switch for a cool-down.
SetupPage {
    id:             subMotorPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Item {
            id:         root
            width:      availableWidth
            height:     mainColumn.height

            readonly property int  neutralValue:        50
            property int           _lastIndex:          0
            property bool          shouldRunManualTest: false
            readonly property var  _vehicle:            controller.vehicle
            readonly property bool canRunManualTest:    !!_vehicle && _vehicle.flightMode !== "Motor Detection" && _vehicle.armed
                                                        && root.visible && subMotorPage.visible
            readonly property int  _motorCount:         _vehicle ? (_vehicle.motorCount === -1 ? 8 : _vehicle.motorCount) : 8
            readonly property real _barHeight:          10
            readonly property real _barWidth:           5
            readonly property real _sliderHeight:       10
            readonly property int  _coolDownMsecs:      11000
            readonly property int  _testIntervalMsecs:  50

            APMSubMotorComponentController { id: controller }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            function _directionFact(index) {
                return controller.getParameterFact(-1, "MOT_" + (index + 1) + "_DIRECTION", false)
            }
            function _resetSliders() {
                for (var i = 0; i < sliderRepeater.count; i++) {
                    var slider = sliderRepeater.itemAt(i)
                    if (slider) {
                        slider.value = neutralValue
                    }
                }
            }

            Component.onCompleted: {
                if (_vehicle) {
                    _vehicle.armed = false
                }
            }

            Connections {
                target: root._vehicle
                function onArmedChanged(armed) {
                    safetySwitch.checked = armed
                    if (armed) {
                        root.shouldRunManualTest = true
                    } else {
                        root.shouldRunManualTest = false
                        safetySwitch.enabled = false
                        coolDownTimer.restart()
                    }
                    root._resetSliders()
                }
            }

            Timer {
                id:         coolDownTimer
                objectName: "coolDownTimer"
                interval:   root._coolDownMsecs
                repeat:     false
                onTriggered: safetySwitch.enabled = true
            }

            Timer {
                id:         testTimer
                objectName: "motorTestTimer"
                interval:   root._testIntervalMsecs
                repeat:     true
                running:    root.canRunManualTest && root.shouldRunManualTest
                onTriggered: {
                    if (!root._vehicle || !root._vehicle.armed) {
                        return
                    }
                    var slider = sliderRepeater.itemAt(root._lastIndex)
                    if (!slider) {
                        return
                    }
                    var fact = root._directionFact(root._lastIndex)
                    var reversed = !!fact && fact.rawValue === -1
                    root._vehicle.motorTest(root._lastIndex, reversed ? 100 - slider.value : slider.value, 0, false)
                }
            }

            Column {
                id:         mainColumn
                width:      parent.width
                spacing:    ScreenTools.defaultFontPixelHeight

                RowLayout {
                    width:      parent.width
                    spacing:    ScreenTools.defaultFontPixelWidth * 2

                    Column {
                        spacing: ScreenTools.defaultFontPixelHeight / 2

                        Row {
                            spacing: ScreenTools.defaultFontPixelWidth * 2

                            Repeater {
                                id:     sliderRepeater
                                objectName: "motorSliders"
                                model:  root._motorCount

                                Column {
                                    spacing: ScreenTools.defaultFontPixelHeight / 4
                                    property alias value: slider.value
                                    property alias slider: slider

                                    Slider {
                                        id:             slider
                                        objectName:     "motorSlider" + index
                                        height:         ScreenTools.defaultFontPixelHeight * root._sliderHeight
                                        orientation:    Qt.Vertical
                                        from:           0
                                        to:             100
                                        value:          root.neutralValue
                                        enabled:        root.canRunManualTest && root.shouldRunManualTest
                                        onPressedChanged: {
                                            root._lastIndex = index
                                            if (!pressed) {
                                                value = root.neutralValue
                                            }
                                        }
                                        // The wheel would spin a thruster by accident.
                                        MouseArea {
                                            anchors.fill:       parent
                                            acceptedButtons:    Qt.NoButton
                                            onWheel:            wheel.accepted = true
                                        }
                                    }
                                    VntLabel {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: index + 1
                                    }
                                }
                            }
                        }

                        VntLabel { text: qsTr("Reverse Motor Direction") }
                        Row {
                            spacing: ScreenTools.defaultFontPixelWidth
                            Repeater {
                                id:     reverseRepeater
                                model:  root._motorCount
                                VntCheckBox {
                                    objectName: "reverseMotor" + index
                                    readonly property var fact: root._directionFact(index)
                                    enabled:    !!fact
                                    checked:    !!fact && fact.rawValue === -1
                                    onClicked: {
                                        var slider = sliderRepeater.itemAt(index)
                                        if (slider) {
                                            slider.value = root.neutralValue
                                        }
                                        if (fact) {
                                            fact.rawValue = checked ? -1 : 1
                                        }
                                    }
                                }
                            }
                        }
                    }

                    APMSubMotorDisplay {
                        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 36
                        Layout.preferredHeight: ScreenTools.defaultFontPixelWidth * 27
                        frameConfig:            controller.parameterExists(-1, "FRAME_CONFIG")
                                                ? controller.getParameterFact(-1, "FRAME_CONFIG").rawValue : -1
                    }
                }

                VntLabel {
                    width:      parent.width
                    wrapMode:   Text.WordWrap
                    text:       qsTr("Moving the sliders will cause the motors to spin. Make sure the motors and propellers are clear from obstructions! The direction of the motor rotation is dependent on how the three phases of the motor are physically connected to the ESCs (if any two wires are swapped, the direction of rotation will flip). Because we cannot guarantee what order the phases are connected, the motor directions must be configured in software. When a slider is moved DOWN, the thruster should push air/water TOWARD the cable entering the housing. Click the checkbox to reverse the direction of the corresponding thruster.\n\n")
                                + qsTr("Blue Robotics thrusters are lubricated by water and are not designed to be run in air. Testing the thrusters in air is ok at low speeds for short periods of time. Extended operation of Blue Robotics in air may lead to overheating and permanent damage. Without water lubrication, Blue Robotics thrusters may also make some unpleasant noises when operated in air; this is normal.")
                }

                Row {
                    spacing: ScreenTools.defaultFontPixelWidth

                    VntSwitch {
                        id:         safetySwitch
                        objectName: "safetySwitch"
                        checked:    !!root._vehicle && root._vehicle.armed
                        onClicked: {
                            if (!root._vehicle) {
                                return
                            }
                            if (root._vehicle.armed) {
                                root.shouldRunManualTest = false
                                safetySwitch.enabled = false
                                coolDownTimer.restart()
                            }
                            root._vehicle.armed = checked
                            checked = root._vehicle.armed
                        }
                    }
                    VntLabel {
                        objectName:         "safetySwitchLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        color:              coolDownTimer.running ? vntPal.warningText : vntPal.text
                        text:               coolDownTimer.running
                                            ? qsTr("A 10 second coooldown is required before testing again, please stand by...")
                                            : qsTr("Slide this switch to arm the vehicle and enable the motor test (CAUTION!)")
                    }
                }

                Column {
                    objectName: "motorDetection"
                    width:      parent.width
                    spacing:    ScreenTools.defaultFontPixelHeight / 2
                    visible:    !!root._vehicle && root._vehicle.versionCompare(4, 0, 0) >= 0

                    VntLabel {
                        text:       qsTr("Automatic Motor Direction Detection")
                        font.bold:  true
                    }
                    VntLabel {
                        width:      parent.width
                        wrapMode:   Text.WordWrap
                        text:       qsTr("This will attempt to automatically detect the direction (normal/reversed) of your thrusters.\n")
                                    + qsTr("Please place your vehicle in water, click the button, and wait. Note that the thrusters still need ")
                                    + qsTr("to be connected to the correct outputs (thrusters 2 and 3 can't be swapped, for example).")
                    }
                    VntButton {
                        objectName: "autoDetectButton"
                        text:       qsTr("Auto-Detect Directions")
                        enabled:    !!root._vehicle && root._vehicle.flightMode !== "Motor Detection"
                        onClicked: {
                            root._vehicle.flightMode = "Motor Detection"
                            root._vehicle.armed = true
                        }
                    }
                    Flickable {
                        id:             messagesFlickable
                        width:          500
                        height:         ScreenTools.defaultFontPixelHeight * 8
                        contentHeight:  messagesArea.height
                        clip:           true

                        TextArea {
                            id:         messagesArea
                            objectName: "motorDetectionMessages"
                            width:      parent.width
                            readOnly:   true
                            wrapMode:   TextEdit.WordWrap
                            color:      vntPal.text
                            text:       controller.motorDetectionMessages
                            background: Rectangle { color: vntPal.windowShade }
                            onTextChanged: messagesFlickable.flick(0, -300)
                        }
                    }
                }
            }
        }
    }
}
