import QtQuick 2.15
import QtQuick.Controls 2.15

// The console: every message of the console log.
Item {
    ListView {
        anchors.fill: parent
        clip:         true
        model:        debugMessageModel
        delegate: Label {
            width:    ListView.view.width
            wrapMode: Text.WrapAnywhere
            text:     display
        }
    }
}
