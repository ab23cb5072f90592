import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora 1.0

// The general settings page.
Item {
    readonly property var appSettings: Vantora.settingsManager.appSettings

    Label {
        anchors.centerIn: parent
        text:             qsTr("General")
    }
}
