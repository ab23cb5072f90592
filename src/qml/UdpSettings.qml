import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The settings of a UDP link: the local port it listens on and the target
// hosts it also sends to ("address:port"). Host changes go to the
// configuration at once (it is an editing copy); the port on apply().
ColumnLayout {
    id:         root
    spacing:    ScreenTools.defaultFontPixelHeight / 2

    property var linkConfig: null

    function validate() {
        var port = Number(_portField.text)
        if (!/^[0-9]+$/.test(_portField.text) || port < 1 || port > 65535) {
            return qsTr("The port must be a number from 1 to 65535.")
        }
        return ""
    }

    function apply() {
        linkConfig.localPort = Number(_portField.text)
    }

    GridLayout {
        columns:        2
        columnSpacing:  ScreenTools.defaultFontPixelWidth

        VntLabel { text: qsTr("Port:") }
        VntTextField {
            borderColor:            _fieldPal.text
            id:                     _portField
            objectName:             "udpPortField"
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 12
            inputMethodHints:       Qt.ImhDigitsOnly
            text:                   root.linkConfig ? String(root.linkConfig.localPort) : ""
        }
    }

    VntLabel { text: qsTr("Target Hosts:") }

    Repeater {
        model: root.linkConfig ? root.linkConfig.hostList : []
        RowLayout {
            VntLabel {
                Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 28
                text:                   modelData
            }
            VntButton {
                text:       qsTr("Remove")
                onClicked:  root.linkConfig.removeHost(modelData)
            }
        }
    }

    RowLayout {
        VntTextField {
            borderColor:            _fieldPal.text
            id:                     _hostField
            objectName:             "udpHostField"
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 28
            placeholderText:        qsTr("Example: 127.0.0.1:14550")
        }
        VntButton {
            objectName: "udpAddHostButton"
            text:       qsTr("Add Server")
            enabled:    _hostField.text.trim() !== ""
            onClicked: {
                root.linkConfig.addHost(_hostField.text.trim())
                _hostField.text = ""
            }
        }
    }

    // Frames of the text fields, readable on both themes.
    VntPalette { id: _fieldPal }
}
