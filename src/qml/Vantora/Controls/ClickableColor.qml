import QtQuick 2.15
import QtQuick.Dialogs 1.3

// A colour swatch; a click opens a colour dialog preset to its colour.
Rectangle {
    id:     root
    width:  80
    height: 20

    signal colorSelected(var color)

    ColorDialog {
        id:             _colorDialog
        color:          root.color
        onAccepted:     root.colorSelected(color)
    }

    MouseArea {
        anchors.fill:   parent
        onClicked:      _colorDialog.open()
    }
}
