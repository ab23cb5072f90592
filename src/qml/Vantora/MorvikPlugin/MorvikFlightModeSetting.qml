import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikRadioController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The transmitter functions of the vendor's flight controller: a flight mode
// for each of the six mode-switch positions (the row the switch stands in is
// highlighted), the mission, return-home and emergency-stop switches, and the
// actions on radio signal loss. A value outside its list shows as "N/A".
ColumnLayout {
    id:         _root
    spacing:    ScreenTools.defaultFontPixelHeight / 2

    readonly property var _radio:      Vantora.morvikRadioController
    property var          _calibrated: []
    property string       _status:     ""

    readonly property var _channelLabels: [ qsTr("throttle: "), qsTr("Yaw: "), qsTr("Pitch: "), qsTr("Roll: "),
                                            qsTr("Button1: "), qsTr("Button2: "), qsTr("Button3: "), qsTr("Button4: ") ]
    readonly property var _modeLabels:    [ qsTr("Mode1:"), qsTr("Mode2:"), qsTr("Mode3:"), qsTr("Mode4:"), qsTr("Mode5:"), qsTr("Mode6:") ]

    // The operator's choice for function index: the whole list is written back.
    function setFunction(index, value) {
        var values = _radio.paramsToSet
        values[index] = value
        _radio.paramsToSet = values
    }

    function statusText(category, res) {
        if (category === 0) {
            return res ? qsTr("read success") : qsTr("read fail !!!")
        }
        return res ? qsTr("save success") : qsTr("save fail !!!")
    }

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    Connections {
        target: _root._radio
        function onRcCalibratedValueChanged(channelCount, rcValue) { _root._calibrated = rcValue }
        function onParametersStatusChanged(category, res) {
            _root._status = _root.statusText(category, res)
            _statusFade.restart()
        }
    }

    VntLabel {
        objectName: "flightModeSettingTitle"
        text:       qsTr("Flight Mode Setting")
        font.bold:  true
    }

    // The calibrated channels.
    Flow {
        Layout.fillWidth:   true
        spacing:            ScreenTools.defaultFontPixelWidth * 2

        Repeater {
            model: _root._channelLabels

            VntLabel {
                readonly property var _value: index < _root._calibrated.length ? _root._calibrated[index] : -1
                text: modelData + (_value === undefined || _value < 0 ? "-" : _value)
            }
        }
    }

    GridLayout {
        columns:        2
        columnSpacing:  ScreenTools.defaultFontPixelWidth * 2
        rowSpacing:     ScreenTools.defaultFontPixelHeight / 4

        VntLabel { text: qsTr("Flight Mode(Button1): "); Layout.columnSpan: 2; font.bold: true }

        Repeater {
            model: 6

            Rectangle {
                id:                 _modeDelegate
                objectName:         "modeRow" + index
                Layout.columnSpan:  2
                Layout.fillWidth:   true
                implicitWidth:      _modeRow.implicitWidth
                implicitHeight:     _modeRow.implicitHeight
                color:              highlighted ? _vntPal.buttonHighlight : "transparent"

                readonly property bool highlighted: _root._radio && _root._radio.flightModeZone === index
                // The switch position this row edits (the combo box's activated
                // signal has an index of its own: the chosen entry).
                readonly property int  position:    index

                RowLayout {
                    id:         _modeRow
                    spacing:    ScreenTools.defaultFontPixelWidth

                    VntLabel {
                        text:                   _root._modeLabels[index]
                        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 8
                    }
                    VntComboBox {
                        objectName:     "modeCombo" + index
                        sizeToContents: true
                        model:          _root._radio ? _root._radio.flightModes : []
                        currentIndex:   _root._radio ? _root._radio.flightModesValue.indexOf(_root._radio.paramsToSet[index]) : -1
                        alternateText:  currentIndex < 0 ? qsTr("N/A") : ""
                        onActivated:    _root.setFunction(_modeDelegate.position, _root._radio.flightModesValue[index])
                    }
                }
            }
        }

        VntLabel { text: qsTr("MissionMode switch: ") }
        VntComboBox {
            objectName:     "missionSwitchCombo"
            sizeToContents: true
            model:          _root._radio ? _root._radio.buttonModes : []
            currentIndex:   _root._radio ? _root._radio.buttonModesValue.indexOf(_root._radio.paramsToSet[6]) : -1
            alternateText:  currentIndex < 0 ? qsTr("N/A") : ""
            onActivated:    _root.setFunction(6, _root._radio.buttonModesValue[index])
        }

        VntLabel { text: qsTr("ReturnToHome switch: ") }
        VntComboBox {
            objectName:     "returnSwitchCombo"
            sizeToContents: true
            model:          _root._radio ? _root._radio.buttonModes : []
            currentIndex:   _root._radio ? _root._radio.buttonModesValue.indexOf(_root._radio.paramsToSet[7]) : -1
            alternateText:  currentIndex < 0 ? qsTr("N/A") : ""
            onActivated:    _root.setFunction(7, _root._radio.buttonModesValue[index])
        }

        VntLabel { text: qsTr("EmergencyStop switch: ") }
        VntComboBox {
            objectName:     "safetySwitchCombo"
            sizeToContents: true
            model:          _root._radio ? _root._radio.safetyButtonModes : []
            currentIndex:   _root._radio ? _root._radio.safetyButtonValue.indexOf(_root._radio.paramsToSet[8]) : -1
            alternateText:  currentIndex < 0 ? qsTr("N/A") : ""
            onActivated:    _root.setFunction(8, _root._radio.safetyButtonValue[index])
        }

        VntLabel { text: qsTr("Action when radio signal lost in manual flight: ") }
        VntComboBox {
            objectName:     "manualSignalLostCombo"
            sizeToContents: true
            model:          [ qsTr("Return home"), qsTr("Hover") ]
            currentIndex:   _root._radio ? _root._radio.signalLostInMunalFlight : 0
            onActivated:    _root._radio.signalLostInMunalFlight = index
        }

        VntLabel { text: qsTr("Action when radio signal lost in Mission flight: ") }
        VntComboBox {
            objectName:     "missionSignalLostCombo"
            sizeToContents: true
            model:          [ qsTr("Return home"), qsTr("Continue mission") ]
            currentIndex:   _root._radio ? _root._radio.signalLostInMissionFlight : 0
            onActivated:    _root._radio.signalLostInMissionFlight = index
        }
    }

    RowLayout {
        spacing: ScreenTools.defaultFontPixelWidth

        VntButton {
            objectName: "readButton"
            text:       qsTr("Read")
            enabled:    !!_root._radio
            onClicked:  _root._radio.parametersRead()
        }
        VntButton {
            objectName: "saveButton"
            text:       qsTr("Save")
            enabled:    !!_root._radio
            onClicked:  _root._radio.parametersSave()
        }
        VntLabel {
            id:         _statusLabel
            objectName: "statusLabel"
            text:       _root._status
            color:      _root._status.indexOf("!!!") >= 0 ? _vntPal.colorRed
                        : _vntPal.globalTheme === VntPalette.Light ? "#006b24" : _vntPal.colorGreen

            NumberAnimation on opacity {
                id:         _statusFade
                running:    false
                from:       1
                to:         0
                duration:   4000
                easing.type: Easing.InExpo
            }
        }
    }
}
