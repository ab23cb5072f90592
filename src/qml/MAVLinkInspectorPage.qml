import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Controllers 1.0

// The MAVLink inspector page.
Item {
    MAVLinkInspectorController { id: controller }

    Label {
        anchors.centerIn: parent
        text:             qsTr("MAVLink Inspector")
    }
}
