import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0

// A hint line of the setting pages.
VntLabel {
    wrapMode: Text.WordWrap
    color:    _vntPal.warningText
    VntPalette { id: _vntPal }
}
