import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.ScreenTools 1.0

// One vehicle parameter of an ArduPilot setup page: a label and an editor for
// the named parameter of the default component (a drop-down for enumerations,
// a check box per bit for bitmasks, a checked text field otherwise). A parameter the vehicle lacks is neither
// shown nor reported: not every firmware version carries every parameter.
RowLayout {
    id: row

    property var    factController
    property string parameter
    property string label
    property real   labelWidth: ScreenTools.defaultFontPixelWidth * 28

    readonly property var  fact:    factController && parameter !== "" && factController.parameterExists(-1, parameter)
                                    ? factController.getParameterFact(-1, parameter, false) : null
    // A bitmask parameter may also list a few enumerated values: the bits win.
    readonly property bool _isBitmask: !!fact && fact.bitmaskStrings.length > 0
    readonly property bool _isEnum:    !!fact && !_isBitmask && fact.enumStrings.length > 0

    visible: !!fact
    spacing: ScreenTools.defaultFontPixelWidth

    VntLabel {
        Layout.preferredWidth:  row.labelWidth
        text:                   row.label !== "" ? row.label : (row.fact && row.fact.shortDescription !== "" ? row.fact.shortDescription : row.parameter)
        wrapMode:               Text.WordWrap
    }
    VntComboBox {
        visible:                row._isEnum
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
        model:                  row._isEnum ? row.fact.enumStrings : []
        currentIndex:           row._isEnum ? row.fact.enumIndex : -1
        onActivated:            row.fact.enumIndex = index
    }
    Flow {
        visible:                row._isBitmask
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 60
        spacing:                ScreenTools.defaultFontPixelWidth

        Repeater {
            model: row._isBitmask ? row.fact.bitmaskStrings : []
            VntCheckBox {
                readonly property int _bit: Number(row.fact.bitmaskValues[index])
                text:       modelData
                checked:    (Number(row.fact.rawValue) & _bit) !== 0
                onClicked: {
                    var value = Number(row.fact.rawValue)
                    row.fact.rawValue = checked ? (value | _bit) : (value & ~_bit)
                }
            }
        }
    }
    FactTextField {
        visible:                !!row.fact && !row._isEnum && !row._isBitmask
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 20
        fact:                   row._isEnum || row._isBitmask ? null : row.fact
        showUnits:              true
    }
}
