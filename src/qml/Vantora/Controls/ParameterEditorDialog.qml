import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The edit dialog of one parameter: its descriptions, limits and default, and
// an editor by kind (a drop-down for enumerations, check boxes for bitmasks,
// a text field otherwise). Save writes the value once the fact accepts it,
// Cancel writes nothing; the default is restored on request.
VntPopupDialog {
    id:         dialog
    title:      fact ? fact.name : ""
    buttons:    fact && !fact.readOnly ? Dialog.Cancel | Dialog.Save : Dialog.Close

    property Fact fact: null

    readonly property bool _bitmask:   !!fact && fact.bitmaskStrings.length > 0
    // A list of values without a range is chosen from; values named inside a
    // range are presets of a number, which is typed in like any other.
    readonly property bool _enum:      !!fact && !_bitmask && fact.enumStrings.length > 0
                                       && fact.minIsDefaultForType && fact.maxIsDefaultForType
    readonly property real _wideWidth: ScreenTools.defaultFontPixelWidth * 50
    property string        _errorText: ""

    // The value the bitmask check boxes make.
    function _bitmaskValue() {
        var value = 0
        for (var i = 0; i < _bitmaskRepeater.count; i++) {
            if (_bitmaskRepeater.itemAt(i).checked) {
                value |= fact.bitmaskValues[i]
            }
        }
        return value
    }

    function accept() {
        if (!fact || fact.readOnly) {
            _hide()
            return
        }
        if (_bitmask) {
            fact.value = _bitmaskValue()
        } else if (_enum) {
            if (_enumCombo.currentIndex >= 0) {
                fact.enumIndex = _enumCombo.currentIndex
            }
        } else {
            var errorText = fact.validate(_valueField.text, false)
            if (errorText !== "") {
                _errorText = errorText
                return
            }
            fact.value = _valueField.text
        }
        _hide()
    }

    VntPalette { id: _vntPal }

    ColumnLayout {
        spacing: ScreenTools.defaultFontPixelHeight / 2

        VntLabel {
            Layout.preferredWidth:  dialog._wideWidth
            wrapMode:               Text.WordWrap
            visible:                text !== ""
            text:                   dialog.fact ? dialog.fact.shortDescription : ""
        }
        VntLabel {
            Layout.preferredWidth:  dialog._wideWidth
            wrapMode:               Text.WordWrap
            visible:                text !== ""
            text:                   dialog.fact ? dialog.fact.longDescription : ""
        }

        VntTextField {
            id:                     _valueField
            objectName:             "valueField"
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 20
            visible:                !dialog._bitmask && !dialog._enum
            enabled:                !!dialog.fact && !dialog.fact.readOnly
            text:                   dialog.fact ? dialog.fact.valueString : ""
            showUnits:              true
            unitsLabel:             dialog.fact ? dialog.fact.units : ""
            focus:                  visible
            onTextChanged:          dialog._errorText = ""
        }

        VntComboBox {
            id:                     _enumCombo
            objectName:             "enumCombo"
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 30
            visible:                dialog._enum
            enabled:                !!dialog.fact && !dialog.fact.readOnly
            model:                  dialog._enum ? dialog.fact.enumStrings : []
            currentIndex:           dialog._enum ? dialog.fact.enumIndex : -1
        }

        Repeater {
            id:     _bitmaskRepeater
            model:  dialog._bitmask ? dialog.fact.bitmaskStrings : []

            VntCheckBox {
                objectName: "bitmaskCheckBox" + index
                text:       modelData
                enabled:    !dialog.fact.readOnly
                checked:    (dialog.fact.rawValue & dialog.fact.bitmaskValues[index]) !== 0
            }
        }

        VntLabel {
            objectName:             "errorLabel"
            Layout.preferredWidth:  dialog._wideWidth
            wrapMode:               Text.WordWrap
            color:                  _vntPal.warningText
            visible:                dialog._errorText !== ""
            text:                   dialog._errorText
        }

        VntLabel {
            visible:    !!dialog.fact && !dialog._enum && !dialog._bitmask && !(dialog.fact.minIsDefaultForType && dialog.fact.maxIsDefaultForType)
            text:       dialog.fact ? qsTr("Range: %1 - %2").arg(dialog.fact.minString).arg(dialog.fact.maxString) : ""
        }
        VntLabel {
            visible:    !!dialog.fact && dialog.fact.defaultValueAvailable
            text:       dialog.fact ? qsTr("Default: %1").arg(dialog.fact.defaultValueString) : ""
        }
        VntLabel {
            Layout.preferredWidth:  dialog._wideWidth
            wrapMode:               Text.WordWrap
            visible:                !!dialog.fact && dialog.fact.vehicleRebootRequired
            text:                   qsTr("The vehicle must be restarted for a change to take effect.")
        }

        VntButton {
            objectName: "resetToDefaultButton"
            text:       qsTr("Reset To Default")
            visible:    !!dialog.fact && dialog.fact.defaultValueAvailable && !dialog.fact.readOnly
            onClicked: {
                dialog.fact.value = dialog.fact.defaultValue
                dialog._hide()
            }
        }
    }
}
