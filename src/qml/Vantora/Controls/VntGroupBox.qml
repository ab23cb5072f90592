import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A group box whose title sits above a shaded background.
GroupBox {
    id: control

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    label: VntLabel {
        width:  control.availableWidth
        text:   control.title
    }

    background: Rectangle {
        y:      control.topPadding - control.padding
        width:  parent.width
        height: parent.height - control.topPadding + control.padding
        color:  _vntPal.windowShade
    }
}
