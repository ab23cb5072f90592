import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The settings of a TCP link: the server's address and port.
GridLayout {
    id:             root
    columns:        3
    columnSpacing:  ScreenTools.defaultFontPixelWidth

    property var linkConfig: null

    function validate() {
        var host = _hostField.text.trim()
        if (!/^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.test(host)
                || host.split(".").some(function(part) { return Number(part) > 255 })) {
            return qsTr("The server address must be an IPv4 address such as 192.168.1.10.")
        }
        var port = Number(_portField.text)
        if (!/^[0-9]+$/.test(_portField.text) || port < 1 || port > 65535) {
            return qsTr("The port must be a number from 1 to 65535.")
        }
        return ""
    }

    function apply() {
        linkConfig.host = _hostField.text.trim()
        linkConfig.port = Number(_portField.text)
    }

    VntLabel { text: qsTr("Server Address:"); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 16 }
    VntTextField {
        borderColor:            _fieldPal.text
        id:                     _hostField
        objectName:             "tcpHostField"
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
        text:                   root.linkConfig ? root.linkConfig.host : ""
    }
    // Takes the width the form is given, so the fields stay beside their labels.
    Item { Layout.fillWidth: true; Layout.rowSpan: 2; height: 1 }
    VntLabel { text: qsTr("TCP Port:"); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 16 }
    VntTextField {
        borderColor:            _fieldPal.text
        id:                     _portField
        objectName:             "tcpPortField"
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 12
        inputMethodHints:       Qt.ImhDigitsOnly
        text:                   root.linkConfig ? String(root.linkConfig.port) : ""
    }

    // Frames of the text fields, readable on both themes.
    VntPalette { id: _fieldPal }
}
