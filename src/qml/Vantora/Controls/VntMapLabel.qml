import QtQuick 2.15

import Vantora.Palette 1.0

// A label drawn over the map: light text with a dark outline, readable on
// any map background.
VntLabel {
    property var map

    color:      _mapPal.text
    style:      Text.Outline
    styleColor: _mapPal.textOutline

    VntMapPalette { id: _mapPal; lightColors: true }
}
