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

    Keys.onReleased: {
        if (event.key === Qt.Key_Escape) {
            reject()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            accept()
            event.accepted = true
        }
    }
}
