import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A titled group of settings on a settings page; its children go in a column.
ColumnLayout {
    id:         root
    spacing:    ScreenTools.defaultFontPixelHeight / 2

    property string title
    default property alias content: _content.data

    VntLabel {
        text:           root.title
        font.bold:      true
        font.pointSize: ScreenTools.mediumFontPointSize
    }

    Rectangle {
        Layout.fillWidth:       true
        Layout.preferredHeight: _content.implicitHeight + ScreenTools.defaultFontPixelHeight
        color:                  _vntPal.windowShade
        radius:                 ScreenTools.defaultFontPixelWidth / 2

        ColumnLayout {
            id:                 _content
            anchors.fill:       parent
            anchors.margins:    ScreenTools.defaultFontPixelHeight / 2
            spacing:            ScreenTools.defaultFontPixelHeight / 3
        }
    }

    VntPalette { id: _vntPal }
}
