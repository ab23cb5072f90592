import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0
import Vantora.MorvikMissionController 1.0

// The editor of one motor-output button: its name and its program of steps
// (PWM outputs on chosen channels, delays, jumps back), each step editable
// below the list. Changes are written to the motor action file on close.
Rectangle {
    id: root

    property var button
    property var controller: Vantora.morvikMissionController
    property int selectedStep: -1

    readonly property var _step: button && selectedStep >= 0 && selectedStep < button.motorActions.count
                                 ? button.motorActions.get(selectedStep) : null
    // Channels 1 to 16 are the main outputs, 17 to 32 the extension.
    readonly property int mainChannels: 16

    signal closed()

    color:  "#f0202020"
    radius: 4
    implicitWidth:  ScreenTools.defaultFontPixelWidth * 60
    implicitHeight: _column.implicitHeight + ScreenTools.defaultFontPixelHeight

    function _channelsText(step) {
        var channels = []
        for (var i = 0; i < step.channelEnable.length; i++) {
            if (step.channelEnable[i]) {
                channels.push(i + 1)
            }
        }
        return channels.join(",")
    }

    ColumnLayout {
        id: _column
        anchors.fill: parent
        anchors.margins: ScreenTools.defaultFontPixelWidth

        RowLayout {
            VntLabel { text: qsTr("Name: "); color: "white" }
            VntTextField {
                objectName:         "motorButtonName"
                Layout.fillWidth:   true
                text:               root.button ? root.button.name : ""
                onEditingFinished:  root.button.name = text
            }
        }
        VntLabel { text: qsTr("Action: (Please use buttons below to add action)"); color: "white" }

        ListView {
            id:                     _steps
            objectName:             "motorStepList"
            Layout.fillWidth:       true
            Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 10
            clip:                   true
            model:                  root.button ? root.button.motorActions : null
            delegate: Rectangle {
                readonly property var step: object
                width:  _steps.width
                height: _stepRow.implicitHeight + 4
                color:  root.selectedStep === index ? "#551ca2fb" : "transparent"
                MouseArea { anchors.fill: parent; onClicked: root.selectedStep = index }
                RowLayout {
                    id: _stepRow
                    anchors.fill: parent
                    VntLabel { text: (index + 1) + "."; color: "white" }
                    VntLabel {
                        visible: step.type === MotorOutputAction.ActionPWM
                        text: qsTr("Chan: ") + root._channelsText(step) + "  " + qsTr("Value: ") + step.channelValue
                        color: "white"
                    }
                    VntLabel {
                        visible: step.type === MotorOutputAction.ActionDelay
                        text: qsTr("Secs: ") + step.delaySec
                        color: "white"
                    }
                    VntLabel {
                        visible: step.type === MotorOutputAction.ActionJump
                        text: qsTr("Index: ") + step.jumpIndex + "  " + qsTr("Count: ") + step.repeatCnt
                        color: "white"
                    }
                    Item { Layout.fillWidth: true }
                    Image {
                        objectName: "motorStepDelete_" + index
                        source:     "/res/XDelete.svg"
                        sourceSize.height: ScreenTools.defaultFontPixelHeight
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                root.selectedStep = -1
                                root.button.deleteMotorAction(index)
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            VntButton { objectName: "motorAddPwm";   text: qsTr("Add PWM output"); onClicked: { root.button.appendMotorAction(MotorOutputAction.ActionPWM, 0);   root.selectedStep = root.button.motorActions.count - 1 } }
            VntButton { objectName: "motorAddDelay"; text: qsTr("Add delay");      onClicked: { root.button.appendMotorAction(MotorOutputAction.ActionDelay, 1); root.selectedStep = root.button.motorActions.count - 1 } }
            VntButton { objectName: "motorAddJump";  text: qsTr("Add jump to");    onClicked: { root.button.appendMotorAction(MotorOutputAction.ActionJump, 0);  root.selectedStep = root.button.motorActions.count - 1 } }
        }

        // The selected step.
        ColumnLayout {
            visible: root._step !== null
            Layout.fillWidth: true

            ColumnLayout {
                visible: root._step !== null && root._step.type === MotorOutputAction.ActionPWM
                Repeater {
                    model: [ { title: qsTr("Channel: "), first: 0 }, { title: qsTr("Channel(Extension): "), first: root.mainChannels } ]
                    delegate: ColumnLayout {
                        readonly property int first: modelData.first
                        VntLabel { text: modelData.title; color: "white" }
                        GridLayout {
                            columns: 8
                            Repeater {
                                model: root.mainChannels
                                delegate: VntCheckBox {
                                    objectName: "motorChannel_" + (first + index)
                                    text:       String(first + index + 1)
                                    // Light on the editor's dark background.
                                    textColor:  "white"
                                    checked:    root._step ? root._step.channelEnable[first + index] === true : false
                                    onClicked:  root._step.setChannelEnable(first + index, checked)
                                }
                            }
                        }
                    }
                }
                MorvikValueField {
                    objectName: "motorValue"
                    label: qsTr("Value(0 - 65535): "); decimals: 0
                    value: root._step ? root._step.channelValue : NaN
                    onEdited: root._step.channelValue = Math.max(0, Math.min(65535, Math.round(value)))
                }
            }
            MorvikValueField {
                objectName: "motorDelay"
                visible: root._step !== null && root._step.type === MotorOutputAction.ActionDelay
                label: qsTr("Delay: "); unit: qsTr(" SEC")
                value: root._step ? root._step.delaySec : NaN
                onEdited: root._step.delaySec = value
            }
            MorvikValueField {
                objectName: "motorJumpIndex"
                visible: root._step !== null && root._step.type === MotorOutputAction.ActionJump
                label: qsTr("Jump index: "); decimals: 0
                value: root._step ? root._step.jumpIndex : NaN
                onEdited: root._step.jumpIndex = value
            }
            MorvikValueField {
                objectName: "motorRepeat"
                visible: root._step !== null && root._step.type === MotorOutputAction.ActionJump
                label: qsTr("Repeat count: "); decimals: 0
                value: root._step ? root._step.repeatCnt : NaN
                onEdited: root._step.repeatCnt = value
            }
        }

        VntButton {
            objectName: "motorSettingClose"
            Layout.alignment: Qt.AlignRight
            text: qsTr("Close")
            onClicked: {
                root.controller.saveMotorOutputList()
                root.closed()
            }
        }
    }
}
