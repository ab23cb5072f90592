import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The settings of a log replay link: the telemetry log to play.
GridLayout {
    id:             root
    columns:        2
    columnSpacing:  ScreenTools.defaultFontPixelWidth

    property var linkConfig: null

    function validate() {
        return _fileField.text.trim() === "" ? qsTr("Choose the telemetry log to replay.") : ""
    }

    function apply() {
        linkConfig.fileName = _fileField.text.trim()
    }

    VntLabel { text: qsTr("Log File:") }
    VntTextField {
        borderColor:            _fieldPal.text
        id:                     _fileField
        objectName:             "logReplayFileField"
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 50
        text:                   root.linkConfig ? root.linkConfig.fileName : ""
        placeholderText:        qsTr("Path of a telemetry log (.tlog)")
    }

    // Frames of the text fields, readable on both themes.
    VntPalette { id: _fieldPal }
}
