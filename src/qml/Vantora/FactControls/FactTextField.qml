import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// A text field bound to a fact: it shows the fact's value (with its units when
// asked) and writes the typed text back once the fact accepts it; a rejected
// text is reported in a dialog and the field shows the fact's value again.
VntTextField {
    id: root

    property Fact fact: null

    signal validationError(string text, string errorText)

    text:       fact ? fact.valueString : ""
    unitsLabel: fact ? fact.units : ""

    Component {
        id: _errorDialogComponent

        VntPopupDialog {
            property string errorText
            title:      qsTr("Invalid Value")
            buttons:    Dialog.Ok

            VntLabel { text: errorText }
        }
    }

    onEditingFinished: {
        if (!fact) {
            return
        }
        var errorText = fact.validate(text, false)
        if (errorText === "") {
            fact.value = text
        } else {
            validationError(text, errorText)
            var window = root.Window.window
            if (window && window.showPopupDialogFromComponent) {
                window.showPopupDialogFromComponent(_errorDialogComponent, { "errorText": errorText })
            }
        }
        text = Qt.binding(function() { return root.fact ? root.fact.valueString : "" })
    }
}
