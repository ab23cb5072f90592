import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.PX4 1.0
import Vantora.ScreenTools 1.0

// Multi-channel flight-mode selection: one panel per mode, stacked in the
// controller's row order, each with its channel, live position and threshold.
Item {
    id:     root
    width:  parent ? parent.width : 0
    height: mainColumn.height + panelArea.height

    PX4AdvancedFlightModesController { id: controller }
    VntPalette { id: vntPal; colorGroupEnabled: true }

    readonly property bool _fixedWing: controller.fixedWing
    readonly property string _mainNote: qsTr("The Main mode switch must always be assigned to a channel in order to fly")

    function _fact(name) {
        return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name) : null
    }

    // Panels at their rows; hidden panels take no room.
    function _layoutPanels() {
        var panels = [ assistPanel, autoPanel, acroPanel, altCtlPanel, posCtlPanel, loiterPanel, missionPanel, returnPanel, offboardPanel ]
        var rows = [ controller.assistModeRow, controller.autoModeRow, controller.acroModeRow, controller.altCtlModeRow,
                     controller.posCtlModeRow, controller.loiterModeRow, controller.missionModeRow, controller.returnModeRow,
                     controller.offboardModeRow ]
        var order = []
        for (var i = 0; i < panels.length; i++) {
            order.push({ panel: panels[i], row: rows[i] })
        }
        order.sort(function(a, b) { return a.row - b.row })
        var y = manualPanel.height + ScreenTools.defaultFontPixelHeight
        for (var j = 0; j < order.length; j++) {
            if (order[j].panel.visible) {
                order[j].panel.y = y
                y += order[j].panel.height + ScreenTools.defaultFontPixelHeight
            }
        }
        panelArea.height = y
    }

    Connections {
        target: controller
        function onModeRowsChanged() { root._layoutPanels() }
    }
    Timer { interval: 200; running: true; repeat: false; onTriggered: root._layoutPanels() }

    Column {
        id:         mainColumn
        width:      parent.width
        spacing:    ScreenTools.defaultFontPixelHeight * 0.5

        VntLabel {
            width:      parent.width
            wrapMode:   Text.WordWrap
            text: ScreenTools.isTinyScreen
                  ? qsTr("Assign Flight Modes to radio control channels and adjust the thresholds for triggering them.")
                  : qsTr("Assign Flight Modes to radio control channels and adjust the thresholds for triggering them. ") +
                    qsTr("You can assign multiple flight modes to a single channel. ") +
                    qsTr("Turn your radio control on to test switch settings. ") +
                    qsTr("The following channels: ") + controller.reservedChannels +
                    qsTr(" are not available for Flight Modes since they are already in use for other functions.")
        }

        VntLabel {
            width:      parent.width
            wrapMode:   Text.WordWrap
            visible:    !controller.validConfiguration
            color:      vntPal.warningText
            text:       controller.configurationErrors
        }

        Row {
            spacing: ScreenTools.defaultFontPixelWidth
            VntButton {
                text:       qsTr("Use Single Channel Mode Selection")
                visible:    controller.parameterExists(-1, "RC_MAP_FLTMODE")
                onClicked: {
                    var modeSw = root._fact("RC_MAP_MODE_SW")
                    var fltMode = root._fact("RC_MAP_FLTMODE")
                    if (modeSw) {
                        modeSw.value = 0
                    }
                    if (fltMode) {
                        fltMode.value = 5
                    }
                }
            }
            VntButton {
                text:       qsTr("Generate Thresholds")
                onClicked:  controller.generateThresholds()
            }
        }
    }

    Item {
        id:         panelArea
        anchors.top: mainColumn.bottom
        anchors.topMargin: ScreenTools.defaultFontPixelHeight
        width:      parent.width

        ModeSwitchDisplay {
            id:                     manualPanel
            flightModeName:         root._fixedWing ? qsTr("Manual/Main") : qsTr("Stabilized/Main")
            flightModeDescription:  (root._fixedWing ? qsTr("The pilot has full control of the aircraft, no assistance is provided. ")
                                                     : qsTr("The pilot has full control of the aircraft, only attitude is stabilized. ")) + root._mainNote
            rcValue:                controller.manualModeRcValue
            modeChannelIndex:       controller.manualModeChannelIndex
            modeChannelEnabled:     true
            modeSelected:           controller.manualModeSelected
            thresholdValue:         controller.manualModeThreshold
            thresholdDragEnabled:   false
            channelListModel:       controller.channelListModel
            onModeChannelIndexSelected: controller.manualModeChannelIndex = index
        }

        ModeSwitchDisplay {
            id:                     assistPanel
            visible:                controller.assistModeVisible
            flightModeName:         qsTr("Assist")
            flightModeDescription:  qsTr("If Position Control is placed on a separate channel from the Main mode channel, an additional 'Assist' mode is added to the Main switch. ") +
                                    qsTr("In order for the Attitude Control/Position Control switch to be active, the Main switch must be in Assist mode.")
            rcValue:                controller.assistModeRcValue
            modeChannelIndex:       controller.assistModeChannelIndex
            modeSelected:           controller.assistModeSelected
            thresholdValue:         controller.assistModeThreshold
            thresholdDragEnabled:   true
            channelListModel:       controller.channelListModel
            onThresholdValueChanged: if (thresholdValue !== controller.assistModeThreshold) controller.assistModeThreshold = thresholdValue
            Behavior on y { PropertyAnimation { easing.type: Easing.InOutQuad; duration: 1000 } }
        }

        ModeSwitchDisplay {
            id:                     autoPanel
            visible:                controller.autoModeVisible
            flightModeName:         qsTr("Auto")
            flightModeDescription:  qsTr("If Loiter is placed on a separate channel from the Main mode channel, an additional 'Auto' mode is added to the Main switch. ") +
                                    qsTr("In order for the Mission/Loiter switch to be active, the Main switch must be in Auto mode.")
            rcValue:                controller.autoModeRcValue
            modeChannelIndex:       controller.autoModeChannelIndex
            modeSelected:           controller.autoModeSelected
            thresholdValue:         controller.autoModeThreshold
            thresholdDragEnabled:   true
            channelListModel:       controller.channelListModel
            onThresholdValueChanged: if (thresholdValue !== controller.autoModeThreshold) controller.autoModeThreshold = thresholdValue
            Behavior on y { PropertyAnimation { easing.type: Easing.InOutQuad; duration: 1000 } }
        }

        ModeSwitchDisplay {
            id:                     acroPanel
            flightModeName:         root._fixedWing ? qsTr("Stabilized") : qsTr("Acro")
            flightModeDescription:  root._fixedWing ? qsTr("Roll/pitch angles and rudder deflection are controlled. ")
                                                    : qsTr("The angular rates are controlled, but not the attitude. ")
            rcValue:                controller.acroModeRcValue
            modeChannelIndex:       controller.acroModeChannelIndex
            modeChannelEnabled:     true
            modeSelected:           controller.acroModeSelected
            thresholdValue:         controller.acroModeThreshold
            thresholdDragEnabled:   true
            channelListModel:       controller.channelListModel
            onModeChannelIndexSelected: controller.acroModeChannelIndex = index
            onThresholdValueChanged: if (thresholdValue !== controller.acroModeThreshold) controller.acroModeThreshold = thresholdValue
            Behavior on y { PropertyAnimation { easing.type: Easing.InOutQuad; duration: 1000 } }
        }

        ModeSwitchDisplay {
            id:                     altCtlPanel
            flightModeName:         qsTr("Altitude")
            flightModeDescription:  root._fixedWing
                                    ? qsTr("Roll stick controls banking, pitch stick altitude ") + qsTr("Throttle stick controls speed. ") +
                                      qsTr("With no stick inputs the plane holds heading, but drifts off in wind. ")
                                    : qsTr("Same as Stablized mode except that Throttle controls climb/sink rate. Centered Throttle holds altitude steady. ")
            rcValue:                controller.altCtlModeRcValue
            modeChannelIndex:       controller.altCtlModeChannelIndex
            modeSelected:           controller.altCtlModeSelected
            thresholdValue:         controller.altCtlModeThreshold
            thresholdDragEnabled:   !controller.assistModeVisible
            channelListModel:       controller.channelListModel
            onThresholdValueChanged: if (thresholdValue !== controller.altCtlModeThreshold) controller.altCtlModeThreshold = thresholdValue
            Behavior on y { PropertyAnimation { easing.type: Easing.InOutQuad; duration: 1000 } }
        }

        ModeSwitchDisplay {
            id:                     posCtlPanel
            flightModeName:         qsTr("Position Control")
            flightModeDescription:  root._fixedWing
                                    ? qsTr("Roll stick controls banking, pitch stick controls altitude. ") + qsTr("Throttle stick controls speed.") +
                                      qsTr("With no stick inputs the plane flies a straight line, even in wind. ")
                                    : qsTr("Roll and Pitch sticks control sideways and forward speed ") + qsTr("Throttle stick controls climb / sink rade. ")
            rcValue:                controller.posCtlModeRcValue
            modeChannelIndex:       controller.posCtlModeChannelIndex
            modeChannelEnabled:     true
            modeSelected:           controller.posCtlModeSelected
            thresholdValue:         controller.posCtlModeThreshold
            thresholdDragEnabled:   true
            channelListModel:       controller.channelListModel
            onModeChannelIndexSelected: controller.posCtlModeChannelIndex = index
            onThresholdValueChanged: if (thresholdValue !== controller.posCtlModeThreshold) controller.posCtlModeThreshold = thresholdValue
            Behavior on y { PropertyAnimation { easing.type: Easing.InOutQuad; duration: 1000 } }
        }

        ModeSwitchDisplay {
            id:                     missionPanel
            flightModeName:         qsTr("Mission")
            flightModeDescription:  qsTr("The aircraft obeys the programmed mission sent by Vantora. ")
            rcValue:                controller.missionModeRcValue
            modeChannelIndex:       controller.missionModeChannelIndex
            modeSelected:           controller.missionModeSelected
            thresholdValue:         controller.missionModeThreshold
            thresholdDragEnabled:   !controller.autoModeVisible
            channelListModel:       controller.channelListModel
            onThresholdValueChanged: if (thresholdValue !== controller.missionModeThreshold) controller.missionModeThreshold = thresholdValue
            Behavior on y { PropertyAnimation { easing.type: Easing.InOutQuad; duration: 1000 } }
        }

        ModeSwitchDisplay {
            id:                     loiterPanel
            flightModeName:         qsTr("Hold")
            flightModeDescription:  root._fixedWing ? qsTr("The aircraft flies in a circle around the current position at the current altitude. ")
                                                    : qsTr("The multirotor hovers at the current position and altitude. ")
            rcValue:                controller.loiterModeRcValue
            modeChannelIndex:       controller.loiterModeChannelIndex
            modeChannelEnabled:     true
            modeSelected:           controller.loiterModeSelected
            thresholdValue:         controller.loiterModeThreshold
            thresholdDragEnabled:   true
            channelListModel:       controller.channelListModel
            onModeChannelIndexSelected: controller.loiterModeChannelIndex = index
            onThresholdValueChanged: if (thresholdValue !== controller.loiterModeThreshold) controller.loiterModeThreshold = thresholdValue
            Behavior on y { PropertyAnimation { easing.type: Easing.InOutQuad; duration: 1000 } }
        }

        ModeSwitchDisplay {
            id:                     returnPanel
            flightModeName:         qsTr("Return")
            flightModeDescription:  qsTr("The vehicle returns to the launch position, loiters and then lands. ")
            rcValue:                controller.returnModeRcValue
            modeChannelIndex:       controller.returnModeChannelIndex
            modeChannelEnabled:     true
            modeSelected:           controller.returnModeSelected
            thresholdValue:         controller.returnModeThreshold
            thresholdDragEnabled:   true
            channelListModel:       controller.channelListModel
            onModeChannelIndexSelected: controller.returnModeChannelIndex = index
            onThresholdValueChanged: if (thresholdValue !== controller.returnModeThreshold) controller.returnModeThreshold = thresholdValue
            Behavior on y { PropertyAnimation { easing.type: Easing.InOutQuad; duration: 1000 } }
        }

        ModeSwitchDisplay {
            id:                     offboardPanel
            flightModeName:         qsTr("Offboard")
            flightModeDescription:  qsTr("All flight control aspects are controlled by an offboard system.")
            rcValue:                controller.offboardModeRcValue
            modeChannelIndex:       controller.offboardModeChannelIndex
            modeChannelEnabled:     true
            modeSelected:           controller.offboardModeSelected
            thresholdValue:         controller.offboardModeThreshold
            thresholdDragEnabled:   true
            channelListModel:       controller.channelListModel
            onModeChannelIndexSelected: controller.offboardModeChannelIndex = index
            onThresholdValueChanged: if (thresholdValue !== controller.offboardModeThreshold) controller.offboardModeThreshold = thresholdValue
            Behavior on y { PropertyAnimation { easing.type: Easing.InOutQuad; duration: 1000 } }
        }
    }
}
