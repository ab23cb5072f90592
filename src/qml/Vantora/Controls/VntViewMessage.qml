import QtQuick 2.15

import Vantora.ScreenTools 1.0

// A dialog content that shows a message in a scrollable, wrapped label.
VntViewDialog {
    property string message

    VntFlickable {
        anchors.fill:   parent
        contentHeight:  _label.height

        VntLabel {
            id:         _label
            width:      parent.width
            wrapMode:   Text.WordWrap
            text:       message
        }
    }
}
