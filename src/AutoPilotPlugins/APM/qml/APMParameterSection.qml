import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A titled box of parameter rows on an ArduPilot setup page. Each entry of
// parameters is a parameter name, or an object { name, label }. Parameters the
// vehicle lacks are left out; a box left empty is not shown.
Column {
    id: section

    property string title
    property var    factController
    property var    parameters: []
    property real   labelWidth: ScreenTools.defaultFontPixelWidth * 28
    // Content placed below the rows.
    default property alias content: extra.data

    readonly property int _shownRows: {
        var count = 0
        for (var i = 0; i < parameters.length; i++) {
            var name = typeof parameters[i] === "string" ? parameters[i] : parameters[i].name
            if (factController && factController.parameterExists(-1, name)) {
                count++
            }
        }
        return count
    }

    spacing: ScreenTools.defaultFontPixelHeight * 0.25
    visible: _shownRows > 0 || extra.children.length > 0

    VntPalette { id: sectionPal; colorGroupEnabled: true }

    VntLabel {
        text:       section.title
        font.bold:  true
        visible:    section.title !== ""
    }

    Rectangle {
        width:  Math.max(rows.width, extra.width) + ScreenTools.defaultFontPixelWidth * 2
        height: rows.height + extra.height + ScreenTools.defaultFontPixelHeight
        color:  sectionPal.windowShade

        Column {
            id:         rows
            x:          ScreenTools.defaultFontPixelWidth
            y:          ScreenTools.defaultFontPixelHeight * 0.5
            spacing:    ScreenTools.defaultFontPixelHeight * 0.25

            Repeater {
                model: section.parameters
                APMParameterRow {
                    factController: section.factController
                    parameter:      typeof modelData === "string" ? modelData : modelData.name
                    label:          typeof modelData === "string" ? "" : (modelData.label || "")
                    labelWidth:     section.labelWidth
                }
            }
        }
        Column {
            id:         extra
            x:          ScreenTools.defaultFontPixelWidth
            anchors.top: rows.bottom
            spacing:    ScreenTools.defaultFontPixelHeight * 0.25
        }
    }
}
