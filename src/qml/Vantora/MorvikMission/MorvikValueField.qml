import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0

// One numeric setting of a mission panel: a label, an edit field and a unit.
// edited(value) reports a finished edit that parses as a number; the field
// shows `value` again whenever that changes.
RowLayout {
    id: root

    property string label
    property string unit
    // A number; undefined or NaN shows an empty field.
    property var    value:      NaN
    property int    decimals:   1
    property bool   readOnly:   false
    property alias  field:      _field

    signal edited(real value)

    function _text() {
        return root.value === undefined || root.value === null || isNaN(root.value) ? "" : Number(root.value).toFixed(root.decimals)
    }

    spacing: ScreenTools.defaultFontPixelWidth

    VntLabel {
        text:               root.label
        Layout.fillWidth:   true
    }

    VntTextField {
        id:                     _field
        objectName:             root.objectName !== "" ? root.objectName + "Field" : ""
        text:                   root._text()
        readOnly:               root.readOnly
        // Wide enough for the whole value (a coordinate with seven decimals
        // and its sign is wider than the usual ten characters).
        Layout.preferredWidth:  Math.max(ScreenTools.defaultFontPixelWidth * 10,
                                         Math.ceil(_metrics.advanceWidth) + _field.leftPadding + _field.rightPadding + ScreenTools.defaultFontPixelWidth)
        inputMethodHints:       Qt.ImhFormattedNumbersOnly
        onEditingFinished: {
            var parsed = parseFloat(text)
            if (!isNaN(parsed)) {
                root.edited(parsed)
            }
            text = Qt.binding(root._text)
        }
    }

    TextMetrics {
        id:     _metrics
        font:   _field.font
        text:   _field.text
    }

    VntLabel {
        text:                   root.unit
        visible:                root.unit !== ""
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 6
    }
}
