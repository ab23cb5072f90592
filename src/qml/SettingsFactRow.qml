import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.FactControls 1.0
import Vantora.ScreenTools 1.0

// One setting on a settings page: its description and the control its fact
// needs (a drop-down for a choice, a check box for a switch, a text field
// otherwise). Writing goes through the fact, which checks the value.
RowLayout {
    id:         root
    spacing:    ScreenTools.defaultFontPixelWidth
    visible:    fact !== null && fact !== undefined

    property var    fact:   null
    property string label:  fact ? fact.shortDescription : ""
    property real   labelWidth: ScreenTools.defaultFontPixelWidth * 34

    readonly property bool _isEnum: fact ? fact.enumStrings.length > 0 : false
    readonly property bool _isBool: fact ? fact.typeIsBool : false

    VntLabel {
        Layout.preferredWidth:  root.labelWidth
        wrapMode:               Text.WordWrap
        text:                   root.label
    }

    VntComboBox {
        objectName:             "settingCombo_" + (root.fact ? root.fact.name : "")
        visible:                root._isEnum
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
        sizeToContents:         true
        model:                  root._isEnum ? root.fact.enumStrings : []
        currentIndex:           root._isEnum ? root.fact.enumIndex : -1
        onActivated:            root.fact.enumIndex = index
    }

    VntCheckBox {
        objectName:             "settingCheck_" + (root.fact ? root.fact.name : "")
        visible:                root._isBool
        checked:                root._isBool ? root.fact.rawValue === true : false
        onClicked:              root.fact.rawValue = checked
    }

    FactTextField {

        borderColor:            _fieldPal.text
        objectName:             "settingField_" + (root.fact ? root.fact.name : "")
        visible:                !root._isEnum && !root._isBool
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 24
        fact:                   !root._isEnum && !root._isBool ? root.fact : null
    }

    // Frames of the text fields, readable on both themes.
    VntPalette { id: _fieldPal }
}
