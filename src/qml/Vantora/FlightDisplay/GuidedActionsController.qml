import QtQuick 2.15

// The fly view's guided actions in their least form: the actions the action
// list offers (start and continue mission), their confirmation through the
// confirmation bar, and their execution on the active vehicle.
Item {
    id: root

    property var activeVehicle
    // The confirmation bar; it registers itself here.
    property var confirmDialog
    property var actionList

    readonly property int actionStartMission:    1
    readonly property int actionContinueMission: 2

    readonly property string startMissionTitle:       qsTr("Start Mission")
    readonly property string continueMissionTitle:    qsTr("Continue Mission")
    readonly property string startMissionMessage:     qsTr("Takeoff from ground and start the current mission.")
    readonly property string continueMissionMessage:  qsTr("Continue the mission from the current waypoint.")

    readonly property bool _flying: activeVehicle ? activeVehicle.flying : false
    readonly property bool showStartMission:    activeVehicle !== null && activeVehicle !== undefined && !_flying
    readonly property bool showContinueMission: activeVehicle !== null && activeVehicle !== undefined && _flying

    // Asks the operator to confirm action with the confirmation bar.
    function confirmAction(action, actionData, mapIndicator) {
        if (!confirmDialog) {
            return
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
        default:
            console.warn("Unknown guided action", action)
            return
        }
        confirmDialog.show(true)
    }

    // Runs a confirmed action on the active vehicle.
    function executeAction(action, actionData, altitudeChange, optionChecked) {
        if (!activeVehicle) {
            return
        }
        switch (action) {
        case actionStartMission:
        case actionContinueMission:
            activeVehicle.startMission()
            break
        default:
            console.warn("Unknown guided action", action)
        }
    }
}
