import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Single-channel flight-mode selection: six flight-mode slots on one mode
// channel, and the switch functions with their thresholds. The active slot and
// active switches are drawn yellow.
Item {
    id:     root
    width:  parent ? parent.width : 0
    height: mainColumn.height

    PX4SimpleFlightModesController { id: controller }
    // Feeds the channel monitor one channel at a time.
    RCChannelMonitorController { id: channelMonitorController }
    VntPalette { id: vntPal; colorGroupEnabled: true }

    readonly property var  _vehicle:       controller.vehicle
    readonly property real _comboWidth:    ScreenTools.defaultFontPixelWidth * 13

    function _fact(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name) : null
    }

    // Switch parameters and their thresholds ("" for none), completed once.
    property var _switches: []
    Component.onCompleted: {
        var list = [ ["RC_MAP_ARM_SW", "RC_ARMSWITCH_TH"], ["RC_MAP_GEAR_SW", "RC_GEAR_TH"], ["RC_MAP_KILL_SW", "RC_KILLSWITCH_TH"],
                     ["RC_MAP_LOITER_SW", "RC_LOITER_TH"], ["RC_MAP_OFFB_SW", "RC_OFFB_TH"], ["RC_MAP_RETURN_SW", "RC_RETURN_TH"] ]
        if (_vehicle && _vehicle.vtol) {
            list.push(["RC_MAP_TRANS_SW", "RC_TRANS_TH"])
        }
        if (_vehicle && _vehicle.fixedWing) {
            list.push(["RC_MAP_FLAPS", ""])
        }
        _switches = list
    }

    // Whether a switch is on: its channel's value passes the threshold PWM
    // (above it for thresholds of 0 or more, at or below it for negative ones).
    function switchActive(switchName, thresholdName) {
        var switchFact = _fact(switchName)
        if (!switchFact) {
            return false
        }
        var channel = switchFact.rawValue - 1
        if (channel < 0 || channel >= controller.rcChannelValues.length) {
            return false
        }
        var thresholdFact = thresholdName !== "" ? _fact(thresholdName) : null
        var threshold = thresholdFact ? thresholdFact.rawValue : 0.5
        var thresholdPwm = 1000 + 1000 * threshold
        var value = controller.rcChannelValues[channel]
        return threshold >= 0 ? value > thresholdPwm : value <= thresholdPwm
    }

    component ParamCombo: VntComboBox {
        property var fact
        Layout.preferredWidth:  root._comboWidth
        sizeToContents:         true
        model:                  fact ? fact.enumStrings : []
        currentIndex:           fact ? fact.enumIndex : -1
        onActivated: {
            if (fact) {
                fact.enumIndex = index
            }
        }
    }

    Column {
        id:         mainColumn
        width:      parent.width
        spacing:    ScreenTools.defaultFontPixelHeight

        VntLabel {
            text:           qsTr("Flight Mode Settings")
            font.family:    ScreenTools.demiboldFontFamily
        }
        Rectangle {
            width:  modeGrid.width + ScreenTools.defaultFontPixelWidth * 2
            height: modeGrid.height + ScreenTools.defaultFontPixelHeight
            color:  vntPal.windowShade

            GridLayout {
                id:                 modeGrid
                anchors.centerIn:   parent
                columns:            2
                columnSpacing:      ScreenTools.defaultFontPixelWidth

                VntLabel { text: qsTr("Mode Channel") }
                ParamCombo { fact: root._fact("RC_MAP_FLTMODE") }

                Repeater {
                    model: 6
                    VntLabel {
                        Layout.row:     index + 1
                        Layout.column:  0
                        objectName:     "modeLabel" + (index + 1)
                        text:           qsTr("Flight Mode %1").arg(index + 1)
                        color:          controller.activeFlightMode - 1 === index ? "yellow" : vntPal.text
                    }
                }
                Repeater {
                    model: 6
                    ParamCombo {
                        Layout.row:     index + 1
                        Layout.column:  1
                        fact:           root._fact("COM_FLTMODE" + (index + 1))
                    }
                }
            }
        }

        VntLabel {
            text:           qsTr("Switch Settings")
            font.family:    ScreenTools.demiboldFontFamily
        }
        Rectangle {
            width:  switchGrid.width + ScreenTools.defaultFontPixelWidth * 2
            height: switchGrid.height + ScreenTools.defaultFontPixelHeight
            color:  vntPal.windowShade

            GridLayout {
                id:                 switchGrid
                anchors.centerIn:   parent
                columns:            2
                columnSpacing:      ScreenTools.defaultFontPixelWidth

                Repeater {
                    model: root._switches
                    VntLabel {
                        Layout.row:     index
                        Layout.column:  0
                        readonly property var _switchFact: root._fact(modelData[0])
                        text:           _switchFact ? _switchFact.shortDescription : modelData[0]
                        color:          controller.rcChannelValues && root.switchActive(modelData[0], modelData[1]) ? "yellow" : vntPal.text
                    }
                }
                Repeater {
                    model: root._switches
                    ParamCombo {
                        Layout.row:     index
                        Layout.column:  1
                        fact:           root._fact(modelData[0])
                    }
                }
            }
        }

        RCChannelMonitor {
            objectName: "channelMonitor"
            width:      Math.min(parent.width, ScreenTools.defaultFontPixelWidth * 60)
            controller: channelMonitorController
            twoColumn:  true
        }

        VntButton {
            text: qsTr("Use Multi Channel Mode Selection")
            onClicked: {
                var modeSw = root._fact("RC_MAP_MODE_SW")
                var fltMode = root._fact("RC_MAP_FLTMODE")
                if (modeSw) {
                    modeSw.value = 5
                }
                if (fltMode) {
                    fltMode.value = 0
                }
            }
        }
    }
}
