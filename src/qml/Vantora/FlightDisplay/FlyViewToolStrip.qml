import QtQuick 2.15

import Vantora.Controls 1.0

// The fly view's tool strip.
ToolStrip {
    id:     root
    title:  qsTr("Fly")

    property var actionList: null

    model:  actionList ? actionList.model : null

    signal displayPreFlightChecklist()

    Connections {
        target:                 root.actionList
        ignoreUnknownSignals:   true
        function onDisplayPreFlightChecklist() { root.displayPreFlightChecklist() }
    }
}
