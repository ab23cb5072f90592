import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

import Vantora.Controls 1.0
import Vantora.FactSystem 1.0

// A text field bound to a fact: it shows the fact's value (with its units when
// asked) and writes the typed text back once the fact accepts it; a rejected
// text is reported in a dialog and the field shows the fact's value again.
// While that dialog is open the field applies nothing: the person has not yet
// read why the last text was refused, so a further Enter or focus change
// (the dialog taking the focus is one) only shows the fact's value again.
// The dialog holds the keyboard until it closes; the field then has it again.
VntTextField {
    id: root

    property Fact fact: null

    signal validationError(string text, string errorText)

    text:       fact ? fact.valueString : ""
    unitsLabel: fact ? fact.units : ""

    // True while the dialog about a refused text is open.
    property bool _errorShown: false

    Component {
        id: _errorDialogComponent

        VntPopupDialog {
            property string errorText
            title:      qsTr("Invalid Value")
            buttons:    Dialog.Ok

            // Only a message: Escape dismisses it as its Ok does.
            function reject() {
                accept()
            }

            VntLabel { objectName: "invalidValueText"; text: errorText }
        }
    }

    function _showFactValue() {
        text = Qt.binding(function() { return root.fact ? root.fact.valueString : "" })
    }

    function _errorDialogClosed() {
        _errorShown = false
    }

    // The keyboard comes back to the field whose text was refused, however
    // the dialog opened (Enter, Tab, Shift+Tab or a click elsewhere): that
    // text is what is to be put right.
    function _errorDialogGone() {
        if (visible) {
            forceActiveFocus()
        }
    }

    function _refuse(typed, errorText) {
        validationError(typed, errorText)
        var window = root.Window.window
        if (!window || !window.showPopupDialogFromComponent) {
            return
        }
        // Opening the dialog may take the focus from the field, which ends
        // its editing again: the field counts as showing the dialog from here.
        _errorShown = true
        var dialog = window.showPopupDialogFromComponent(_errorDialogComponent, { "errorText": errorText })
        if (dialog && dialog.aboutToHide) {
            dialog.aboutToHide.connect(root._errorDialogClosed)
            dialog.closed.connect(root._errorDialogGone)
        } else {
            _errorShown = false
        }
    }

    onEditingFinished: {
        if (!fact) {
            return
        }
        var typed = text
        _showFactValue()
        if (_errorShown) {
            return
        }
        var errorText = fact.validate(typed, false)
        if (errorText === "") {
            fact.value = typed
        } else {
            _refuse(typed, errorText)
        }
    }
}
