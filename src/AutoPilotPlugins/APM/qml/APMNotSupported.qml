import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0

// Shown in place of a setup page (or its summary) that the vehicle's type has
// no page for.
Item {
    anchors.fill: parent

    VntLabel {
        objectName:         "notSupported"
        anchors.centerIn:   parent
        text:               qsTr("Not supported")
    }
}
