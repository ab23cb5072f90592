import QtQuick 2.15

import Vantora 1.0

// The fly view's guided actions: which ones the active vehicle offers now,
// their confirmation through the confirmation bar, and their execution on
// the vehicle once confirmed. Nothing reaches the vehicle unconfirmed.
Item {
    id: root

    property var activeVehicle
    // The confirmation bar; it registers itself here.
    property var confirmDialog
    property var actionList
    // The altitude slider of the actions that need a height.
    property var altitudeSlider

    readonly property int actionStartMission:    1
    readonly property int actionContinueMission: 2
    readonly property int actionTakeoff:         3
    readonly property int actionLand:            4
    readonly property int actionRTL:             5
    readonly property int actionPause:           6
    readonly property int actionChangeAlt:       7
    readonly property int actionGoto:            8

    readonly property string startMissionTitle:       qsTr("Start Mission")
    readonly property string continueMissionTitle:    qsTr("Continue Mission")
    readonly property string startMissionMessage:     qsTr("Takeoff from ground and start the current mission.")
    readonly property string continueMissionMessage:  qsTr("Continue the mission from the current waypoint.")
    readonly property string takeoffTitle:            qsTr("Takeoff")
    readonly property string takeoffMessage:          qsTr("Takeoff from ground and hold position.")
    readonly property string landTitle:               qsTr("Land")
    readonly property string landMessage:             qsTr("Land the vehicle at the current position.")
    readonly property string rtlTitle:                qsTr("Return")
    readonly property string rtlMessage:              qsTr("Return to the launch position of the vehicle.")
    readonly property string pauseTitle:              qsTr("Pause")
    readonly property string pauseMessage:            qsTr("Pause the vehicle at its current position.")
    readonly property string changeAltTitle:          qsTr("Change Altitude")
    readonly property string changeAltMessage:        qsTr("Change the altitude of the vehicle up or down.")
    readonly property string gotoTitle:               qsTr("Go To Location")
    readonly property string gotoMessage:             qsTr("Move the vehicle to the specified location.")

    // After a confirmed action has been handed to the vehicle.
    signal actionExecuted(int action, var actionData)

    readonly property bool _vehicle:   activeVehicle !== null && activeVehicle !== undefined
    readonly property bool _flying:    _vehicle && activeVehicle.flying
    readonly property bool _landing:   _vehicle && activeVehicle.landing
    readonly property bool _lost:      _vehicle && activeVehicle.vehicleLinkManager.communicationLost

    // Every action needs the link: none is offered while it is lost.
    readonly property bool showStartMission:    _vehicle && !_flying && !_lost
    readonly property bool showContinueMission: _vehicle && _flying && !_lost
    readonly property bool showTakeoff:         _vehicle && !_flying && !_lost && activeVehicle.takeoffVehicleSupported
    readonly property bool showLand:            _flying && !_landing && !_lost
    readonly property bool showRTL:             _flying && !_lost
    readonly property bool showPause:           _flying && !_lost && activeVehicle.pauseVehicleSupported
    readonly property bool showChangeAlt:       _flying && !_lost && activeVehicle.guidedModeSupported
    readonly property bool showGoto:            _flying && !_lost && activeVehicle.guidedModeSupported

    readonly property real _maxGotoDistance: Vantora.settingsManager
                                             ? Vantora.settingsManager.flyViewSettings.maxGoToLocationDistance.rawValue : 1000

    // Asks the operator to confirm action with the confirmation bar.
    function confirmAction(action, actionData, mapIndicator) {
        if (!confirmDialog) {
            return
        }
        if (altitudeSlider) {
            altitudeSlider.visible = false
        }
        confirmDialog.action = action
        confirmDialog.actionData = actionData
        confirmDialog.mapIndicator = mapIndicator
        confirmDialog.optionText = ""
        confirmDialog.optionChecked = false
        switch (action) {
        case actionStartMission:
            confirmDialog.title = startMissionTitle
            confirmDialog.message = startMissionMessage
            break
        case actionContinueMission:
            confirmDialog.title = continueMissionTitle
            confirmDialog.message = continueMissionMessage
            break
        case actionTakeoff:
            confirmDialog.title = takeoffTitle
            confirmDialog.message = takeoffMessage
            if (altitudeSlider) {
                altitudeSlider.reset(activeVehicle.minimumTakeoffAltitude(), false, 0)
                altitudeSlider.visible = true
            }
            break
        case actionLand:
            confirmDialog.title = landTitle
            confirmDialog.message = landMessage
            break
        case actionRTL:
            confirmDialog.title = rtlTitle
            confirmDialog.message = rtlMessage
            break
        case actionPause:
            confirmDialog.title = pauseTitle
            confirmDialog.message = pauseMessage
            break
        case actionChangeAlt:
            confirmDialog.title = changeAltTitle
            confirmDialog.message = changeAltMessage
            if (altitudeSlider) {
                altitudeSlider.reset(0, true, activeVehicle.altitudeRelative.rawValue)
                altitudeSlider.visible = true
            }
            break
        case actionGoto:
            confirmDialog.title = gotoTitle
            confirmDialog.message = gotoMessage
            break
        default:
            console.warn("Unknown guided action", action)
            return
        }
        confirmDialog.show(true)
    }

    // True when coordinate is a place the vehicle may be sent to: valid and
    // not farther than the fly view's limit.
    function gotoAllowed(coordinate) {
        if (!_vehicle || !coordinate || !coordinate.isValid || !activeVehicle.coordinate.isValid) {
            return false
        }
        return activeVehicle.coordinate.distanceTo(coordinate) <= _maxGotoDistance
    }

    // Runs a confirmed action on the active vehicle.
    function executeAction(action, actionData, altitudeChange, optionChecked) {
        if (!_vehicle) {
            return
        }
        switch (action) {
        case actionStartMission:
        case actionContinueMission:
            activeVehicle.startMission()
            break
        case actionTakeoff:
            activeVehicle.guidedModeTakeoff(altitudeChange)
            break
        case actionLand:
            activeVehicle.guidedModeLand()
            break
        case actionRTL:
            activeVehicle.guidedModeRTL(false)
            break
        case actionPause:
            activeVehicle.pauseVehicle()
            break
        case actionChangeAlt:
            // The vehicle takes the new height above home.
            if (altitudeChange === 0) {
                return
            }
            activeVehicle.guidedModeChangeAltitude(activeVehicle.altitudeRelative.rawValue + altitudeChange, true)
            break
        case actionGoto:
            if (!gotoAllowed(actionData)) {
                return
            }
            activeVehicle.guidedModeGotoLocation(actionData)
            break
        default:
            console.warn("Unknown guided action", action)
            return
        }
        actionExecuted(action, actionData)
    }
}
