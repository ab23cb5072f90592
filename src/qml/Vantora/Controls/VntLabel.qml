import QtQuick 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Text in the station's normal family and size, in the palette's text colour.
// Plain text unless the page sets another format: labels often show texts
// that come from a vehicle or a server.
Text {
    font.pointSize: ScreenTools.defaultFontPointSize
    font.family:    ScreenTools.normalFontFamily
    color:          _vntPal.text
    antialiasing:   true
    textFormat:     Text.PlainText

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }
}
