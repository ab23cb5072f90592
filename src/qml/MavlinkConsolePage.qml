import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Controllers 1.0

// The MAVLink console page.
Item {
    MavlinkConsoleController { id: controller }

    Label {
        anchors.centerIn: parent
        text:             qsTr("MAVLink Console")
    }
}
