import QtQuick 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A scrollable row of the plan editor's tools. The toolbar's own children
// from the third on are moved into the row when it is complete.
Item {
    id:     root
    width:  Math.min(_row.width + _margin * 2, availableWidth)
    height: _row.height + _margin * 2

    property real availableWidth: parent ? parent.width : 0

    readonly property real _margin: ScreenTools.defaultFontPixelWidth / 2

    VntPalette { id: _vntPal }

    Component.onCompleted: {
        var moving = []
        for (var i = 2; i < children.length; i++) {
            moving.push(children[i])
        }
        for (var j = 0; j < moving.length; j++) {
            moving[j].parent = _row
        }
    }

    Rectangle {
        anchors.fill:   parent
        radius:         root._margin
        color:          _vntPal.window
    }

    VntFlickable {
        anchors.fill:       parent
        anchors.margins:    root._margin
        contentWidth:       _row.width
        flickableDirection: Flickable.HorizontalFlick

        Row {
            id:         _row
            spacing:    root._margin
        }
    }
}
