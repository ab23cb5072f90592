import QtQuick 2.15
import QtQuick.Controls 2.15

// The content of a popup dialog: a title and standard buttons (Ok unless
// set); as large as its children. The input method is hidden before the
// dialog closes.
VntViewDialog {
    property string title

    buttons:        Dialog.Ok
    implicitWidth:  childrenRect.x + childrenRect.width
    implicitHeight: childrenRect.y + childrenRect.height

    function _hide() {
        Qt.inputMethod.hide()
        hideDialog()
    }
}
