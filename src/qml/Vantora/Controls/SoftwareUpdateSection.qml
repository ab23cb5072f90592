import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The station's own version against the newest published build, the build's
// release notes (plain text) and the action that opens its download page.
ColumnLayout {
    id:         root
    spacing:    ScreenTools.defaultFontPixelHeight / 2

    readonly property var updateManager: Vantora.morvikUpdateManager

    VntLabel {
        text:           qsTr("Software update")
        font.bold:      true
        font.pointSize: ScreenTools.mediumFontPointSize
    }
    VntLabel {
        objectName:         "softwareUpdateVersion"
        textFormat:         Text.PlainText
        text:               qsTr("Version: ") + Vantora.vntVersion + qsTr(" -> ") + (root.updateManager ? root.updateManager.latestVersion : "")
    }
    VntLabel {
        objectName:         "softwareUpdateDetails"
        Layout.fillWidth:   true
        textFormat:         Text.PlainText
        wrapMode:           Text.WordWrap
        text:               qsTr("Update details: ") + (root.updateManager ? root.updateManager.updatedescription : "")
    }
    VntButton {
        objectName: "softwareUpdateButton"
        text:       qsTr("Update")
        enabled:    root.updateManager !== null
        onClicked: {
            if (Qt.platform.os === "android") {
                root.updateManager.androidUpdate()
            } else {
                root.updateManager.windowsUpdate()
            }
        }
    }
}
