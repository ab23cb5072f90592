import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15

import Vantora.Controls 1.0

// Dialog frames choose their buttons from the content's standard buttons;
// Escape closes only a dialog with a reject button; the content's accept
// and reject close the frame only when allowed.
TestCase {
    id:     testCase
    name:   "Dialogs"
    when:   windowShown
    visible: true
    width:  800
    height: 600

    Component {
        id: _containerComponent
        VntPopupDialogContainer { }
    }

    Component {
        id: _morvikContainerComponent
        MorvikPopupDialogContainer { }
    }

    Component {
        id: _contentComponent
        VntPopupDialog {
            title: "A dialog"
            width: 200
            height: 50
        }
    }

    function _open(component, buttons) {
        var frame = createTemporaryObject(component, testCase, {
            "dialogComponent": _contentComponent,
            "dialogProperties": { "buttons": buttons }
        })
        frame.open()
        tryVerify(function() { return frame.opened })
        return frame
    }

    function _button(frame, name) {
        return findChild(frame.contentItem, name)
    }

    function test_acceptButtonChoice_data() {
        return [
            { tag: "Ok and Cancel",  buttons: Dialog.Ok | Dialog.Cancel,   accept: "Ok",   reject: "Cancel" },
            { tag: "Save and Apply", buttons: Dialog.Save | Dialog.Apply,  accept: "Save", reject: "" },
            { tag: "Yes and No",     buttons: Dialog.Yes | Dialog.No,      accept: "Yes",  reject: "No" },
            { tag: "Close only",     buttons: Dialog.Close,                accept: "",     reject: "Close" },
            { tag: "Restore",        buttons: Dialog.RestoreDefaults | Dialog.Abort, accept: "Restore to Defaults", reject: "Abort" },
        ]
    }

    function test_acceptButtonChoice(data) {
        var frame = _open(_containerComponent, data.buttons)
        var accept = _button(frame, "acceptButton")
        var reject = _button(frame, "rejectButton")
        compare(accept.visible, data.accept !== "")
        compare(reject.visible, data.reject !== "")
        if (data.accept !== "") {
            compare(accept.text, data.accept)
        }
        if (data.reject !== "") {
            compare(reject.text, data.reject)
        }
        compare(_button(frame, "dialogTitle").text, "A dialog")
        frame.close()
    }

    // Escape goes to the content, whose reject closes the frame: only with a
    // reject button, and through the content, never by the frame closing
    // itself past the content's reject.
    function test_escapeOnlyWithRejectButton() {
        var frame = _open(_containerComponent, Dialog.Ok)
        verify(!(frame.closePolicy & Popup.CloseOnEscape))
        keyClick(Qt.Key_Escape)
        verify(frame.opened)
        frame.close()

        frame = _open(_containerComponent, Dialog.Ok | Dialog.Cancel)
        verify(!(frame.closePolicy & Popup.CloseOnEscape))
        var hiddenByContent = false
        frame._content.hideDialog.connect(function() { hiddenByContent = true })
        var closed = false
        frame.closed.connect(function() { closed = true })
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return closed })
        verify(hiddenByContent)
    }

    function test_acceptClosesFrame() {
        var frame = _open(_containerComponent, Dialog.Ok | Dialog.Cancel)
        var closed = false
        frame.closed.connect(function() { closed = true })
        mouseClick(_button(frame, "acceptButton"))
        tryVerify(function() { return closed })
    }

    function test_morvikFrameDefaults() {
        var frame = _open(_morvikContainerComponent, 0)
        compare(_button(frame, "acceptButton").text, "ok")
        compare(_button(frame, "rejectButton").text, "cancel")
        frame.close()
        frame = _open(_morvikContainerComponent, Dialog.Save | Dialog.No)
        compare(_button(frame, "acceptButton").text, "Save")
        compare(_button(frame, "rejectButton").text, "No")
        frame.close()
    }

    Component {
        id: _viewDialogComponent
        VntViewDialog { width: 100; height: 100 }
    }

    SignalSpy { id: _hideSpy; signalName: "hideDialog" }

    // Escape rejects and Return accepts; a refused reject does not hide.
    function test_viewDialogKeys() {
        var dialog = createTemporaryObject(_viewDialogComponent, testCase)
        _hideSpy.target = dialog
        _hideSpy.clear()
        dialog.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(_hideSpy.count, 1)
        keyClick(Qt.Key_Return)
        compare(_hideSpy.count, 2)
        dialog.rejectAllowed = false
        keyClick(Qt.Key_Escape)
        compare(_hideSpy.count, 2)
    }

    Component { id: _fileDialogComponent; VntFileDialog { } }

    // The station's own save dialog warns before replacing a file and saves
    // over it on the second press.
    function test_mobileSaveAsksBeforeReplacing() {
        var folder = Qt.resolvedUrl(".").toString().replace(/^file:\/\//, "").replace(/\/$/, "")
        var dialog = createTemporaryObject(_fileDialogComponent, testCase, { "folder": folder, "nameFilters": [ "QML (*.qml)" ] })
        dialog._mobileDialog = true
        var saved = []
        dialog.acceptedForSave.connect(function(file) { saved.push(file) })
        dialog.openForSave()
        var frame = dialog._mobileContainer
        tryVerify(function() { return frame.opened })

        var field = findChild(frame.contentItem, "fileNameField")
        var warning = findChild(frame.contentItem, "replaceWarning")
        field.text = "tst_dialogs"
        mouseClick(findChild(frame.contentItem, "acceptButton"))
        verify(warning.visible)
        compare(saved.length, 0)
        mouseClick(findChild(frame.contentItem, "acceptButton"))
        compare(saved.length, 1)
        compare(saved[0], folder + "/tst_dialogs.qml")
    }

    Component {
        id: _dropButtonHost
        Item {
            width:  300
            height: 300
            property alias dropButton: _drop
            DropButton {
                id:     _drop
                x:      270
                y:      10
                dropDownComponent: Component { Rectangle { width: 200; height: 40 } }
            }
        }
    }

    // Near the right edge the drop-down shifts left into the viewport; its
    // arrow still points at the button.
    function test_dropButtonStaysInViewport() {
        var host = createTemporaryObject(_dropButtonHost, testCase)
        var drop = host.dropButton
        mouseClick(drop)
        verify(drop.checked)
        var frame = findChild(drop, "dropDownFrame")
        verify(frame.visible)
        verify(drop.x + frame.x + frame.width <= host.width)
        compare(frame.arrowPoints[2], drop.width / 2 - frame.x)
        compare(frame.arrowPoints[3], 0)
        drop.hideDropDown()
        verify(!drop.checked)
    }
}
