import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A titled box of the summary tab; its children go below the title. The box
// is 40 characters wide, or as wide as its widest child needs: a child wider
// than the box would be drawn into the next box of the row.
Rectangle {
    id: _root
    color:          _vntPal.windowShade
    radius:         ScreenTools.defaultFontPixelWidth / 2
    implicitWidth:  Math.max(ScreenTools.defaultFontPixelWidth * 40, _column.implicitWidth + 2 * _column.anchors.margins)
    implicitHeight: _column.implicitHeight + ScreenTools.defaultFontPixelHeight

    property string title: ""
    default property alias content: _column.data

    VntPalette { id: _vntPal }

    ColumnLayout {
        id:                 _column
        anchors.left:       parent.left
        anchors.right:      parent.right
        anchors.top:        parent.top
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        spacing:            ScreenTools.defaultFontPixelHeight / 4

        VntLabel {
            text:       _root.title
            font.bold:  true
        }
    }
}
