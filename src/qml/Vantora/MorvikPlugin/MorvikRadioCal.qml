import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikRadioController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The radio setting page of the vendor's flight controller: the transmitter's
// state and channels, the flight controller's own stick calibration with its
// step instructions over the stick drawing, and the switch functions.
Rectangle {
    id:     _root
    color:  _vntPal.window

    readonly property var  _radio:          Vantora.morvikRadioController
    readonly property int  _step:           _radio ? _radio.currentStep : -1
    // From the operator's Ok until the flight controller reports its first step.
    property bool          _starting:       false
    property var           _calibrated:     []
    property var           _raw:            []

    // Step instructions, long (shown) and short (spoken), from step 1.
    readonly property var _longSteps: [
        qsTr("step1: Move the Throttle stick all the way down and hold it there, center other stick"),
        qsTr("step2: Move the Yaw stick all the way to the left and hold it there, center other stick"),
        qsTr("step3: Move the Pitch stick all the way down and hold it there, center other stick"),
        qsTr("step4: Move the Roll stick all the way to the left and hold it there, center other stick"),
        qsTr("step5: Move the Throttle stick all the way up and hold it there, center other stick"),
        qsTr("step6: Move the Yaw stick all the way to the right and hold it there, center other stick"),
        qsTr("step7: Move the Pitch stick all the way up and hold it there, center other stick"),
        qsTr("step8: Move the Roll stick all the way to the right and hold it there, center other stick"),
        qsTr("step9: Mode switch button calibration(sugguest use a lever with three states), Center all sticks and move one button to the other side and hold it there"),
        qsTr("step10: Reset last button, move other button to the other side"),
        qsTr("step11: Reset last button, move other button to the other side, or put down the Throttle stick to compelete the calibration"),
        qsTr("step12: Reset last button, move other button to the other side, or put down the Throttle stick to compelete the calibration")
    ]
    readonly property var _shortSteps: [
        qsTr("step1: Move the Throttle stick all the way down"),
        qsTr("step2: Move the Yaw stick all the way to the left"),
        qsTr("step3: Move the Pitch stick all the way down"),
        qsTr("step4: Move the Roll stick all the way to the left"),
        qsTr("step5: Move the Throttle stick all the way up"),
        qsTr("step6: Move the Yaw stick all the way to the right"),
        qsTr("step7: Move the Pitch stick all the way up"),
        qsTr("step8: Move the Roll stick all the way to the right"),
        qsTr("step9: Mode switch button calibration, move one button all the way to the other side and hold it there"),
        qsTr("step10: Reset last button, move other button to the other side"),
        qsTr("step11: Reset last button, move other button to the other side, or put down the Throttle stick to compelete the calibration"),
        qsTr("step12: Reset last button, move other button to the other side, or put down the Throttle stick to compelete the calibration")
    ]

    function instruction(step) {
        if (step >= 1 && step <= _longSteps.length) {
            return _longSteps[step - 1]
        }
        return _starting || step === 0 ? qsTr("Calibration begin") : ""
    }

    function statusSuffix() {
        if (!_radio || !_radio.isRcConnected) {
            return qsTr("(Disconnected)")
        }
        return _radio.isRcCalibrated ? qsTr("(Calibrated)") : qsTr("(Uncalibrated)")
    }

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    Component.onCompleted: {
        if (_radio) {
            _radio.requestRcStreamRate(10, true)
        }
    }

    Connections {
        target: _root._radio
        function onCurrentStepChanged() {
            var step = _root._radio.currentStep
            if (step >= 1) {
                _root._starting = false
            }
            if (step < 0) {
                _root._starting = false
            } else if (step >= 1 && step <= _root._shortSteps.length) {
                _root._radio.audioOutputSay(_root._shortSteps[step - 1])
            }
        }
        function onRcCalibratedValueChanged(channelCount, rcValue) { _root._calibrated = rcValue }
        function onRcRawValueChanged(channelCount, rcValue)        { _root._raw = rcValue }
    }

    VntFlickable {
        anchors.fill:       parent
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        contentHeight:      _column.height
        clip:               true

        ColumnLayout {
            id:         _column
            width:      parent.width
            spacing:    ScreenTools.defaultFontPixelHeight

            VntLabel {
                objectName:     "pageTitle"
                text:           qsTr("Radio setting")
                font.pointSize: ScreenTools.largeFontPointSize
            }

            VntLabel {
                objectName:     "calibrationSection"
                text:           qsTr("Radio calibration") + " " + _root.statusSuffix()
                font.bold:      true
            }

            Rectangle {
                Layout.fillWidth:   true
                implicitHeight:     _calibrationColumn.height + ScreenTools.defaultFontPixelHeight
                color:              _vntPal.windowShade

                ColumnLayout {
                    id:                 _calibrationColumn
                    anchors.left:       parent.left
                    anchors.right:      parent.right
                    anchors.top:        parent.top
                    anchors.margins:    ScreenTools.defaultFontPixelWidth
                    spacing:            ScreenTools.defaultFontPixelHeight / 2

                    VntLabel { text: qsTr("Radio Calibration"); font.bold: true }
                    VntLabel { text: qsTr("Tips: Please follow the instruction to calibrate remoter") }

                    RowLayout {
                        spacing: ScreenTools.defaultFontPixelWidth

                        VntComboBox {
                            objectName:     "stickStyleCombo"
                            sizeToContents: true
                            model:          _root._radio ? _root._radio.caliStyleList : []
                            currentIndex:   _root._radio ? _root._radio.caliStyle : 0
                            enabled:        _root._step < 0
                            onActivated:    _root._radio.caliStyle = index
                        }
                        VntButton {
                            objectName: "beginCalibrationButton"
                            text:       qsTr("Begin Calibration")
                            enabled:    _root._radio && _root._radio.isRcConnected && _root._step < 0
                            onClicked: {
                                _root._radio.audioOutputSay(qsTr("Before calibration,please confirm the follow tips and then click the ok button to start remoter calibration."))
                                _confirmDialog.open()
                            }
                        }
                        VntButton {
                            objectName: "cancelCalibrationButton"
                            text:       qsTr("Cancel Calibration")
                            enabled:    _root._step >= 0 || _root._starting
                            onClicked: {
                                _root._starting = false
                                _root._radio.stopCalibration()
                            }
                        }
                    }

                    VntLabel {
                        objectName:         "stepInstruction"
                        Layout.fillWidth:   true
                        wrapMode:           Text.WordWrap
                        visible:            text !== ""
                        color:              _vntPal.colorOrange
                        text:               _root.instruction(_root._step)
                    }

                    MorvikRadioCanvas {
                        objectName:         "stickCanvas"
                        Layout.alignment:   Qt.AlignHCenter
                        channelValues:      _root._calibrated
                        stickStyle:         _root._radio ? _root._radio.caliStyle : 0
                        currentStep:        _root._step
                    }

                    // The raw channels as the receiver reports them.
                    Flow {
                        Layout.fillWidth:   true
                        spacing:            ScreenTools.defaultFontPixelWidth * 2

                        Repeater {
                            model: _root._raw

                            VntLabel { text: qsTr("Channel %1: %2").arg(index + 1).arg(modelData) }
                        }
                    }
                }
            }

            VntLabel {
                text:       qsTr("Flight mode setting")
                font.bold:  true
            }

            MorvikFlightModeSetting {
                objectName:         "flightModeSetting"
                Layout.fillWidth:   true
            }
        }
    }

    Popup {
        id:             _confirmDialog
        objectName:     "calibrateConfirmDialog"
        modal:          true
        focus:          true
        anchors.centerIn: parent
        padding:        ScreenTools.defaultFontPixelWidth * 2
        width:          Math.min(_root.width * 0.9, ScreenTools.defaultFontPixelWidth * 70)

        background: Rectangle {
            color:          _vntPal.window
            border.color:   _vntPal.text
            radius:         ScreenTools.defaultFontPixelWidth / 2
        }

        ColumnLayout {
            width:      parent.width
            spacing:    ScreenTools.defaultFontPixelHeight

            VntLabel { text: qsTr("calibrate confirm"); font.bold: true }
            VntLabel {
                Layout.fillWidth:   true
                wrapMode:           Text.WordWrap
                text:               qsTr("Before calibration,please confirm  \r\n1. Center all sticks.  \r\n2. Choose four buttons or levers, move to their maximum side.  \r\n3. the first calibrated lever/button will be used as mode switch  \r\n4. Click the ok button to start remoter calibration.")
            }
            RowLayout {
                Layout.alignment:   Qt.AlignRight
                spacing:            ScreenTools.defaultFontPixelWidth

                VntButton {
                    objectName: "confirmCancelButton"
                    text:       qsTr("Cancel")
                    onClicked:  _confirmDialog.close()
                }
                VntButton {
                    objectName: "confirmOkButton"
                    text:       qsTr("Ok")
                    onClicked: {
                        _confirmDialog.close()
                        _root._starting = true
                        _root._radio.startCalibration()
                    }
                }
            }
        }
    }
}
