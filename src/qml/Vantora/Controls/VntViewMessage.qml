import QtQuick 2.15

import Vantora.ScreenTools 1.0

// A dialog content that shows a message in a scrollable, wrapped label.
VntViewDialog {
    property string message

    VntFlickable {
        id:             _flickable
        anchors.fill:   parent
        contentHeight:  _label.height

        VntLabel {
            id:         _label
            width:      _flickable.width
            wrapMode:   Text.WordWrap
            text:       message
        }
    }
}
