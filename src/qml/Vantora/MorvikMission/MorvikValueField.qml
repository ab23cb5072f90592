import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0

// One numeric setting of a mission panel: a label, an edit field and a unit.
// edited(value) reports a finished edit that parses as a number (or, for a
// coordinate, as a latitude or longitude); the field shows `value` again
// whenever that changes.
RowLayout {
    id: root

    property string label
    property string unit
    // A number; undefined or NaN shows an empty field.
    property var    value:      NaN
    property int    decimals:   1
    property bool   readOnly:   false
    // "latitude" or "longitude" for a coordinate: typed text is read in
    // decimal degrees or in degrees, minutes and seconds with the sign on
    // the whole value ("-22 05 7.25" is -22.0853472), never cut at its
    // first blank. Empty for a plain number.
    property string coordinate: ""
    property alias  field:      _field

    signal edited(real value)

    function _read(text) {
        if (root.coordinate === "") {
            return parseFloat(text)
        }
        var controller = Vantora.morvikMissionController
        return controller ? controller.coordTextToDeg(text, "", "", root.coordinate === "latitude") : NaN
    }

    function _text() {
        return root.value === undefined || root.value === null || isNaN(root.value) ? "" : Number(root.value).toFixed(root.decimals)
    }

    spacing: ScreenTools.defaultFontPixelWidth

    VntLabel {
        text:               root.label
        elide:              Text.ElideRight
        Layout.fillWidth:   true
    }

    VntTextField {
        id:                     _field
        objectName:             root.objectName !== "" ? root.objectName + "Field" : ""
        text:                   root._text()
        readOnly:               root.readOnly
        // Wide enough for the whole value (a coordinate with seven decimals
        // and its sign is wider than the usual ten characters), and never
        // squeezed below that by a narrow panel: the label gives way first.
        Layout.preferredWidth:  Math.max(ScreenTools.defaultFontPixelWidth * 10,
                                         Math.ceil(_metrics.advanceWidth) + _field.leftPadding + _field.rightPadding + ScreenTools.defaultFontPixelWidth)
        Layout.minimumWidth:    Layout.preferredWidth
        inputMethodHints:       Qt.ImhFormattedNumbersOnly
        // A field left as it shows (focus only passing through) changes
        // nothing: its rounded text would move a coordinate by the digits
        // it does not show.
        onEditingFinished: {
            if (text !== root._text()) {
                var parsed = root._read(text)
                if (!isNaN(parsed)) {
                    root.edited(parsed)
                }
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
