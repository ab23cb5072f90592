import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// One parameter of a setup page: a label and an editor for the named
// parameter of the default component (a drop-down for enumerations, a text
// field otherwise). Nothing is shown for a parameter the vehicle lacks.
RowLayout {
    id: row

    property var    factController
    property string parameter
    property string label

    readonly property var fact: factController && factController.parameterExists(-1, parameter) ? factController.getParameterFact(-1, parameter) : null
    readonly property bool _isEnum: !!fact && fact.enumStrings.length > 0

    // The operator changed the value through this row.
    signal factValueChanged()

    visible: !!fact
    spacing: ScreenTools.defaultFontPixelWidth

    VntLabel {
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 30
        text:                   row.label !== "" ? row.label : (row.fact ? row.fact.shortDescription : row.parameter)
        wrapMode:               Text.WordWrap
    }
    VntComboBox {
        visible:                row._isEnum
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 20
        model:                  row._isEnum ? row.fact.enumStrings : []
        currentIndex:           row._isEnum ? row.fact.enumIndex : -1
        onActivated: {
            row.fact.enumIndex = index
            row.factValueChanged()
        }
    }
    VntTextField {
        visible:                !!row.fact && !row._isEnum
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 12
        text:                   row.fact && !row._isEnum ? row.fact.valueString : ""
        showUnits:              true
        unitsLabel:             row.fact ? row.fact.units : ""
        onEditingFinished: {
            if (row.fact && text !== row.fact.valueString) {
                row.fact.value = text
                row.factValueChanged()
            }
        }
    }
}
