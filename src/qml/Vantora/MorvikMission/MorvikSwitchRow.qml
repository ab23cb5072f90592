import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0

// A switch of a mission panel: a label and the switch.
RowLayout {
    id: root
    property string label
    property bool   checked: false
    signal toggled(bool checked)

    VntLabel { text: root.label; Layout.fillWidth: true }
    MorvikSwitch {
        objectName: root.objectName !== "" ? root.objectName + "Switch" : ""
        checked:    root.checked
        onToggled:  root.toggled(checked)
    }
}
