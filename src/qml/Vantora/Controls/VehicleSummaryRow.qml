import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Palette 1.0

// One "label: value" row of a summary box. The value may come from a vehicle:
// it is shown as plain text.
RowLayout {
    property string labelText:      "Label"
    property string valueText:      "value"
    property color  valueTextColor: _vntPal.text

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    VntLabel {
        text:               labelText
        Layout.fillWidth:   true
    }
    VntLabel {
        text:               valueText
        color:              valueTextColor
        elide:              Text.ElideRight
        Layout.alignment:   Qt.AlignRight
    }
}
