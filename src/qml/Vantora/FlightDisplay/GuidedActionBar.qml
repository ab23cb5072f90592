import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The guided actions the active vehicle offers now, as a column of buttons.
// Each asks for confirmation through the controller; "Go To Location" waits
// for a click on the map (the fly view hands it to mapClicked).
Rectangle {
    id:             root
    objectName:     "guidedActionBar"
    width:          _column.implicitWidth + _margins * 2
    height:         _column.implicitHeight + _margins * 2
    radius:         _margins
    color:          _vntPal.window
    opacity:        0.85
    visible:        _actions.some(function(a) { return a.visible })

    property var guidedController
    // True while the next map click picks the go-to point.
    property bool pickingGotoPoint: false

    readonly property real _margins: ScreenTools.defaultFontPixelWidth / 2

    readonly property var _actions: guidedController ? [
        { name: "takeoff",   title: guidedController.takeoffTitle,   action: guidedController.actionTakeoff,   visible: guidedController.showTakeoff },
        { name: "land",      title: guidedController.landTitle,      action: guidedController.actionLand,      visible: guidedController.showLand },
        { name: "rtl",       title: guidedController.rtlTitle,       action: guidedController.actionRTL,       visible: guidedController.showRTL },
        { name: "pause",     title: guidedController.pauseTitle,     action: guidedController.actionPause,     visible: guidedController.showPause },
        { name: "changeAlt", title: guidedController.changeAltTitle, action: guidedController.actionChangeAlt, visible: guidedController.showChangeAlt },
        { name: "goto",      title: guidedController.gotoTitle,      action: guidedController.actionGoto,      visible: guidedController.showGoto },
        { name: "mission",   title: qsTr("Mission"),                 action: -1,
          visible: guidedController.showStartMission || guidedController.showContinueMission },
    ] : []

    // The mission actions (start, continue) are in the action list.
    signal missionActionsRequested()

    onVisibleChanged: if (!visible) pickingGotoPoint = false

    VntPalette { id: _vntPal }

    ColumnLayout {
        id:                 _column
        anchors.centerIn:   parent
        spacing:            root._margins

        Repeater {
            model: root._actions
            VntButton {
                objectName:         "guidedAction_" + modelData.name
                Layout.fillWidth:   true
                visible:            modelData.visible
                text:               modelData.title
                checked:            modelData.name === "goto" && root.pickingGotoPoint
                onClicked: {
                    if (modelData.name === "goto") {
                        root.pickingGotoPoint = !root.pickingGotoPoint
                    } else if (modelData.name === "mission") {
                        root.missionActionsRequested()
                    } else {
                        root.pickingGotoPoint = false
                        root.guidedController.confirmAction(modelData.action)
                    }
                }
            }
        }

        VntLabel {
            visible:                root.pickingGotoPoint
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 14
            wrapMode:               Text.WordWrap
            text:                   qsTr("Click on the map to choose the location.")
        }
    }
}
