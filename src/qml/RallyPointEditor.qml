import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// The rally point side of the plan editor: a click on the map adds a point;
// the selected point's position and altitude are edited here.
ColumnLayout {
    id:         root
    objectName: "rallyPointEditor"
    spacing:    ScreenTools.defaultFontPixelHeight / 4

    property var rallyPointController

    readonly property var _current: rallyPointController ? rallyPointController.currentRallyPoint : null

    RallyPointEditorHeader {
        controller:         root.rallyPointController
        Layout.fillWidth:   true
    }

    VntLabel {
        text:               qsTr("This vehicle does not support Rally Points.")
        visible:            root.rallyPointController && !root.rallyPointController.masterController.offline
                            && !root.rallyPointController.supported
        color:              "orange"
        wrapMode:           Text.WordWrap
        Layout.fillWidth:   true
    }

    VntLabel {
        text:               qsTr("Click in map to add rally points.")
        visible:            root._current === null
        wrapMode:           Text.WordWrap
        Layout.fillWidth:   true
    }

    Repeater {
        model: root._current ? root._current.textFieldFacts : []
        delegate: PlanFactField {
            fact:               modelData
            Layout.fillWidth:   true
        }
    }

    VntButton {
        objectName:         "deleteRallyPoint"
        text:               qsTr("Delete Rally Point")
        visible:            root._current !== null
        Layout.fillWidth:   true
        onClicked:          root.rallyPointController.removePoint(root._current)
    }
}
