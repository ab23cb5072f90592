import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Vantora 1.0
import Vantora.ScreenTools 1.0

import "DialogFrame.js" as DialogFrame

// The modal frame every popup dialog is shown in: a title row with the
// reject and accept buttons over a scrollable content area. The content
// (dialogComponent or dialogSource, made with dialogProperties) declares its
// title and standard buttons; the frame destroys itself once hidden.
Popup {
    id:                 popup
    modal:              true
    // A modal dialog takes the keyboard as it opens: no key reaches the
    // fields behind it (its content answers Enter and Escape, and Tab stays
    // inside the frame) until it closes.
    focus:              true
    anchors.centerIn:   parent
    padding:            2
    // Escape goes to the content, which rejects as its reject button does
    // (only where the frame shows one): closing the frame on Escape itself
    // would skip what the content's reject does.
    closePolicy:        Popup.NoAutoClose

    property var dialogComponent
    property var dialogSource
    property var dialogProperties: ({})

    property var _content: null
    readonly property real _margin: ScreenTools.defaultFontPixelHeight / 2
    readonly property real _maxWidth:  parent ? parent.width - ScreenTools.defaultFontPixelHeight * 2 : 0
    readonly property real _maxHeight: parent ? parent.height - ScreenTools.defaultFontPixelHeight * 2 - _titleRow.height : 0

    function setupDialogButtons(buttons) {
        _acceptButton.visible = false
        _rejectButton.visible = false
        var acceptText = DialogFrame.acceptText(buttons)
        var rejectText = DialogFrame.rejectText(buttons)
        if (acceptText !== "") {
            _acceptButton.text = acceptText
            _acceptButton.visible = true
        }
        if (rejectText !== "") {
            _rejectButton.text = rejectText
            _rejectButton.visible = true
        }
        if (_content) {
            DialogFrame.bindPermissions(_content, _acceptButton, _rejectButton)
        }
    }

    Component.onCompleted: {
        _content = DialogFrame.createContent(popup, _flickable.contentItem)
        if (_content) {
            _content.hideDialog.connect(popup.close)
            _titleLabel.text = _content.title !== undefined ? _content.title : ""
            setupDialogButtons(_content.buttons)
            _content.forceActiveFocus()
        } else {
            setupDialogButtons(0)
        }
    }

    // The keyboard stays with the dialog while it is open. A dialog opened
    // while the focus moves (a field that refuses its text as Tab, Shift+Tab
    // or a click into another field ends its editing) takes the focus in the
    // middle of that move, which then ends on the item it was going to,
    // behind the dialog: the dialog takes the focus back at once, before
    // any further key. Another popup (a list the content opens, a dialog
    // over this one) keeps the focus it takes.
    Connections {
        target:     popup.opened && popup._content ? _titleRow.Window.window : null
        function onActiveFocusItemChanged() { popup._holdKeyboard() }
    }

    function _holdKeyboard() {
        var window = _titleRow.Window.window
        var focused = window ? window.activeFocusItem : null
        var frame = contentItem.parent
        var overlay = frame ? frame.parent : null
        if (!opened || !_content || !focused || !frame) {
            return
        }
        for (var item = focused; item; item = item.parent) {
            if (item === frame || (overlay && item.parent === overlay)) {
                return
            }
        }
        _content.forceActiveFocus()
    }

    onAboutToHide: {
        console.debug("VntPopupDialogContainer call destroy when aboutToHide")
        popup.destroy()
    }

    background: Rectangle {
        radius: 10
        color:  Vantora.globalPalette.window
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            id:                 _titleRow
            Layout.fillWidth:   true
            implicitWidth:      _titleLayout.implicitWidth + ScreenTools.defaultFontPixelWidth * 2
            implicitHeight:     _titleLayout.implicitHeight + ScreenTools.defaultFontPixelHeight / 2
            color:              Vantora.globalPalette.windowShade

            RowLayout {
                id:                     _titleLayout
                anchors.fill:           parent
                anchors.leftMargin:     ScreenTools.defaultFontPixelWidth
                anchors.rightMargin:    ScreenTools.defaultFontPixelWidth / 2

                VntLabel {
                    id:                 _titleLabel
                    objectName:         "dialogTitle"
                    font.pointSize:     ScreenTools.mediumFontPointSize
                    Layout.fillWidth:   true
                }
                VntButton {
                    id:         _rejectButton
                    objectName: "rejectButton"
                    visible:    false
                    onClicked:  if (popup._content) popup._content.reject()
                }
                VntButton {
                    id:         _acceptButton
                    objectName: "acceptButton"
                    visible:    false
                    primary:    true
                    onClicked:  if (popup._content) popup._content.accept()
                }
            }
        }

        VntFlickable {
            id:                     _flickable
            Layout.preferredWidth:  Math.min(popup._maxWidth, Math.max(_titleRow.implicitWidth, contentWidth + popup._margin))
            Layout.preferredHeight: Math.min(popup._maxHeight, contentHeight + popup._margin)
            contentWidth:           popup._content ? popup._content.width : 0
            contentHeight:          popup._content ? popup._content.height : 0
            leftMargin:             popup._margin / 2
            topMargin:              popup._margin / 2
        }
    }
}
