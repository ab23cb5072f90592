import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.ScreenTools 1.0

// One editable fact of a plan item editor: its name on the left, and a
// combo box for a fact with choices or a text field with units otherwise.
RowLayout {
    id: root

    property var    fact
    property string label: fact ? fact.name : ""

    spacing: ScreenTools.defaultFontPixelWidth

    readonly property bool _hasChoices: fact !== null && fact !== undefined && fact.enumStrings.length > 0

    VntLabel {
        text:                   root.label
        elide:                  Text.ElideRight
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 14
    }

    FactTextField {
        objectName:         "factField_" + root.label
        fact:               root._hasChoices ? null : root.fact
        visible:            !root._hasChoices
        showUnits:          true
        Layout.fillWidth:   true
    }

    VntComboBox {
        objectName:         "factCombo_" + root.label
        visible:            root._hasChoices
        model:              root._hasChoices ? root.fact.enumStrings : []
        currentIndex:       root._hasChoices ? root.fact.enumIndex : -1
        Layout.fillWidth:   true
        onActivated:        root.fact.enumIndex = index
    }
}
