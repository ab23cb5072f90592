import QtQuick 2.15
import QtQuick.Controls 2.15

// The content of a dialog frame: it declares its standard buttons and
// answers accept() and reject(). The frame sets acceptAllowed and
// rejectAllowed (its buttons' visibility) and closes on hideDialog().
// Escape rejects, Return and Enter accept.
Item {
    id: dialog

    property int  buttons:       0
    property bool acceptAllowed: true
    property bool rejectAllowed: true

    signal hideDialog()

    function _hide() {
        hideDialog()
    }

    function accept() {
        if (acceptAllowed) {
            _hide()
        }
    }

    function reject() {
        if (rejectAllowed) {
            _hide()
        }
    }

    focus: true

    // The key last pressed while the dialog had the keyboard. A release acts
    // only after its own press here: the release of an Enter pressed in a
    // field that opened the dialog (the dialog taking the keyboard on the
    // press) must not close the dialog at once.
    property int _pressedKey: 0

    function _isDialogKey(key) {
        return key === Qt.Key_Escape || key === Qt.Key_Return || key === Qt.Key_Enter
    }

    Keys.onPressed: {
        if (_isDialogKey(event.key)) {
            _pressedKey = event.key
            event.accepted = true
        }
    }

    Keys.onReleased: {
        if (!_isDialogKey(event.key)) {
            return
        }
        event.accepted = true
        if (event.isAutoRepeat || event.key !== _pressedKey) {
            return
        }
        _pressedKey = 0
        if (event.key === Qt.Key_Escape) {
            reject()
        } else {
            accept()
        }
    }
}
