import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Palette 1.0

// A bar of VntTabButtons.
TabBar {
    padding: 6
    spacing: 6

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    background: Rectangle { color: _vntPal.window }
}
