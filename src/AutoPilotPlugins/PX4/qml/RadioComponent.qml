import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Radio: the vehicle's transmitter calibration with its step texts and
// target stick positions, the live channel values, the transmitter mode, and
// the flight modes and button functions written with "save config".
SetupPage {
    id:             radioPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Item {
            id:     innerItem
            width:  availableWidth
            height: Math.max(leftColumn.height, rightColumn.height)

            VntPalette { id: vntPal; colorGroupEnabled: true }

            RadioComponentController {
                id:             rcController
                statusText:     statusLabel
                cancelButton:   cancelButton
                nextButton:     calibrateButton
                writeButton:    saveButton

                onRollChannelRCValueChanged:     rollValue.text     = innerItem._valueText(value)
                onPitchChannelRCValueChanged:    pitchValue.text    = innerItem._valueText(value)
                onYawChannelRCValueChanged:      yawValue.text      = innerItem._valueText(value)
                onThrottleChannelRCValueChanged: throttleValue.text = innerItem._valueText(value)
                onButton1ChannelRCValueChanged:  button1Value.text  = innerItem._valueText(value)
                onButton2ChannelRCValueChanged:  button2Value.text  = innerItem._valueText(value)
                onButton3ChannelRCValueChanged:  button3Value.text  = innerItem._valueText(value)
                onButton4ChannelRCValueChanged:  button4Value.text  = innerItem._valueText(value)
            }

            function _valueText(value) {
                return value === -1 ? qsTr("not calib") : value
            }

            // The combo box colour: red when the vehicle holds a value outside
            // the list, blue while the choice differs from the vehicle's.
            function _comboColor(desiredIndex, currentIndex) {
                if (currentIndex === -1) {
                    return vntPal.colorRed
                }
                return desiredIndex === currentIndex ? vntPal.text : vntPal.colorBlue
            }

            readonly property real _labelWidth: ScreenTools.defaultFontPixelWidth * 16
            readonly property real _comboWidth: ScreenTools.defaultFontPixelWidth * 24
            // Nine rows of functions: compact boxes keep the whole page,
            // "save config" included, inside a 720-pixel-high window.
            readonly property real _comboHeight: Math.round(ScreenTools.defaultFontPixelHeight * 1.6)

            Column {
                id:         leftColumn
                width:      parent.width * 0.5 - ScreenTools.defaultFontPixelWidth
                spacing:    ScreenTools.defaultFontPixelHeight * 0.5

                VntLabel {
                    id:         statusLabel
                    objectName: "statusLabel"
                    width:      parent.width
                    wrapMode:   Text.WordWrap
                }

                VntLabel { text: qsTr("Channel mapping value(%): ") }

                GridLayout {
                    columns:        4
                    columnSpacing:  ScreenTools.defaultFontPixelWidth
                    VntLabel { text: qsTr("Roll:") }
                    VntLabel { id: rollValue; objectName: "rollValue"; text: "0" }
                    VntLabel { text: qsTr("Pitch:") }
                    VntLabel { id: pitchValue; objectName: "pitchValue"; text: "0" }
                    VntLabel { text: qsTr("Yaw:") }
                    VntLabel { id: yawValue; objectName: "yawValue"; text: "0" }
                    VntLabel { text: qsTr("Throttle:") }
                    VntLabel { id: throttleValue; objectName: "throttleValue"; text: "0" }
                }

                GridLayout {
                    columns:        4
                    columnSpacing:  ScreenTools.defaultFontPixelWidth
                    VntLabel { text: qsTr("Button1:") }
                    VntLabel { id: button1Value; objectName: "button1Value"; text: "0" }
                    VntLabel { text: qsTr("Button2:") }
                    VntLabel { id: button2Value; objectName: "button2Value"; text: "0" }
                    VntLabel { text: qsTr("Button3:") }
                    VntLabel { id: button3Value; objectName: "button3Value"; text: "0" }
                    VntLabel { text: qsTr("Button4:") }
                    VntLabel { id: button4Value; objectName: "button4Value"; text: "0" }
                }

                VntLabel { text: qsTr("Flight mode setup:") }

                Repeater {
                    model: 6

                    RowLayout {
                        spacing: ScreenTools.defaultFontPixelWidth

                        readonly property string _name: "flightMode" + (index + 1)
                        readonly property int _desiredIndex: rcController[_name + "Ind"]
                        readonly property int _currentIndex: rcController["CurrFlightMode" + (index + 1) + "Ind"]

                        VntLabel {
                            text:                   qsTr("Mode%1: ").arg(index + 1)
                            color:                  rcController.flightModeZone === index ? vntPal.colorRed : vntPal.text
                            Layout.preferredWidth:  innerItem._labelWidth
                        }
                        VntComboBox {
                            Layout.preferredWidth:  innerItem._comboWidth
                            Layout.preferredHeight: innerItem._comboHeight
                            model:                  rcController.flightModes
                            currentIndex:           Math.max(parent._desiredIndex, 0)
                            specifyColor:           true
                            backgroundColor:        vntPal.window
                            buttonText:             innerItem._comboColor(parent._desiredIndex, parent._currentIndex)
                            onActivated:            rcController[parent._name + "Ind"] = index
                        }
                    }
                }

                Repeater {
                    model: [
                        { label: qsTr("Mission button: "), name: "missionButton", current: "CurrMissionButtonInd", list: "buttonModes" },
                        { label: qsTr("RTL button: "),     name: "rtlButton",     current: "CurrRtlButtonInd",     list: "buttonModes" },
                        { label: qsTr("Safety button: "),  name: "safetyButton",  current: "CurrSafetyButtonInd",  list: "safetyButtonModes" },
                    ]

                    RowLayout {
                        spacing: ScreenTools.defaultFontPixelWidth

                        readonly property int _desiredIndex: rcController[modelData.name + "Ind"]
                        readonly property int _currentIndex: rcController[modelData.current]

                        VntLabel {
                            text:                   modelData.label
                            Layout.preferredWidth:  innerItem._labelWidth
                        }
                        VntComboBox {
                            Layout.preferredWidth:  innerItem._comboWidth
                            Layout.preferredHeight: innerItem._comboHeight
                            model:                  rcController[modelData.list]
                            currentIndex:           Math.max(parent._desiredIndex, 0)
                            specifyColor:           true
                            backgroundColor:        vntPal.window
                            buttonText:             innerItem._comboColor(parent._desiredIndex, parent._currentIndex)
                            onActivated:            rcController[modelData.name + "Ind"] = index
                        }
                    }
                }

                VntButton {
                    id:         saveButton
                    objectName: "saveButton"
                    text:       qsTr("save config")
                    onClicked:  rcController.writeModes()
                }
            }

            Column {
                id:         rightColumn
                x:          parent.width * 0.5
                width:      parent.width * 0.5
                spacing:    ScreenTools.defaultFontPixelHeight * 0.5

                VntComboBox {
                    objectName:     "transmitterModeCombo"
                    width:          innerItem._comboWidth
                    model:          rcController.rcModes
                    currentIndex:   rcController.transmitterMode - 1
                    enabled:        calibrateButton.enabled
                    onActivated:    rcController.transmitterMode = index + 1
                }

                Row {
                    spacing: ScreenTools.defaultFontPixelWidth

                    VntButton {
                        id:         cancelButton
                        objectName: "cancelButton"
                        text:       qsTr("Cancel")
                        enabled:    false
                        onClicked:  rcController.cancelButtonClicked()
                    }
                    VntButton {
                        id:         calibrateButton
                        objectName: "calibrateButton"
                        text:       qsTr("Calibrate")
                        primary:    true
                        onClicked: {
                            if (rcController.morvikPreCalibration()) {
                                startDialog.open()
                            }
                        }
                    }
                }

                RCView {
                    objectName:     "rcView"
                    width:          parent.width
                    height:         width * 0.6
                    hand_type:      rcController.transmitterMode - 1
                    chan_count:     rcController.calibratedChanCount
                    thr_value:      rcController.throttleRcValue - 50
                    yaw_value:      rcController.yawRcValue - 50
                    pit_value:      rcController.pitchRcValue - 50
                    rol_value:      rcController.rollRcValue - 50
                    bt1_value:      rcController.button1RcValue - 50
                    bt2_value:      rcController.button2RcValue - 50
                    bt3_value:      rcController.button3RcValue - 50
                    bt4_value:      rcController.button4RcValue - 50
                    showHelp:       rcController.help_ena
                    help_thr_value: rcController.helpThr - 50
                    help_yaw_value: rcController.helpYaw - 50
                    help_pit_value: rcController.helpPit - 50
                    help_rol_value: rcController.helpRol - 50
                    help_bt1_value: rcController.helpBt1 - 50
                    help_bt2_value: rcController.helpBt2 - 50
                    help_bt3_value: rcController.helpBt3 - 50
                    help_bt4_value: rcController.helpBt4 - 50
                }

                RCChannelMonitor {
                    objectName: "channelMonitor"
                    width:      parent.width
                    controller: rcController
                    twoColumn:  true
                }
            }

            Dialog {
                id:                 startDialog
                objectName:         "startDialog"
                title:              qsTr("Start radio calibration")
                modal:              true
                standardButtons:    Dialog.Ok | Dialog.Cancel
                width:              ScreenTools.defaultFontPixelWidth * 50
                onAccepted:         rcController.morvikStartCalibration()

                VntLabel {
                    width:          parent.width
                    wrapMode:       Text.WordWrap
                    font.bold:      true
                    font.pointSize: 12
                    text:           qsTr("Center all sticks and move buttons to their max side and then click ok")
                }
            }
        }
    }
}
