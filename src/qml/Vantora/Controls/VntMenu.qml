import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Palette 1.0

// A menu of the station, as wide as its widest entry so that no entry is cut.
// Its frame and entries take the station's palette (the style's own palette
// is the desktop's light one, unreadable on a dark theme); the entries inherit
// it from the menu.
Menu {
    id: control

    VntPalette { id: _vntPal; colorGroupEnabled: control.enabled }

    palette.window:             _vntPal.window
    palette.windowText:         _vntPal.text
    palette.base:               _vntPal.window
    palette.text:               _vntPal.text
    palette.button:             _vntPal.button
    palette.buttonText:         _vntPal.buttonText
    palette.highlight:          _vntPal.buttonHighlight
    palette.highlightedText:    _vntPal.buttonHighlightText
    // An entry under the mouse (light) or pressed (midlight), the frame (dark)
    // and the separators (mid).
    palette.light:              _vntPal.windowShade
    palette.midlight:           _vntPal.windowShadeLight
    palette.dark:               _vntPal.text
    palette.mid:                _vntPal.windowShadeLight

    width: {
        var widest = 0
        var padding = 0
        for (var i = 0; i < count; i++) {
            var item = itemAt(i)
            if (item) {
                widest = Math.max(widest, item.implicitWidth)
                padding = Math.max(padding, item.padding)
            }
        }
        return Math.max(widest + padding * 2, 200)
    }
}
