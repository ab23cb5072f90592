import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Controllers 1.0

// The log download page.
Item {
    LogDownloadController { id: controller }

    Label {
        anchors.centerIn: parent
        text:             qsTr("Log Download")
    }
}
