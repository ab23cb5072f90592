import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.ScreenTools 1.0

import "DialogFrame.js" as DialogFrame

// The vendor's dimmed dialog frame: an optional title bar over the content
// and a bottom row with the reject and accept buttons.
Popup {
    id:                 popup
    modal:              true
    // As every modal dialog of the station: it takes the keyboard as it
    // opens, so no key reaches the fields behind it (its content answers
    // Enter and Escape) until it closes.
    focus:              true
    dim:                true
    anchors.centerIn:   parent
    padding:            0
    // Escape goes to the content, which rejects as its reject button does
    // (only where the frame shows one): closing the frame on Escape itself
    // would skip what the content's reject does.
    closePolicy:        Popup.NoAutoClose

    property var dialogComponent
    property var dialogSource
    property var dialogProperties: ({})

    property var _content: null
    readonly property var _window: parent ? parent : null

    function setupDialogButtons(buttons) {
        _acceptButton.visible = true
        _rejectButton.visible = true
        _acceptButton.text = qsTr("ok")
        _rejectButton.text = qsTr("cancel")
        var acceptText = DialogFrame.acceptText(buttons)
        var rejectText = DialogFrame.rejectText(buttons)
        if (acceptText !== "") {
            _acceptButton.text = acceptText
        }
        if (rejectText !== "") {
            _rejectButton.text = rejectText
        }
        if (_content) {
            DialogFrame.bindPermissions(_content, _acceptButton, _rejectButton)
        }
    }

    Component.onCompleted: {
        _content = DialogFrame.createContent(popup, _contentHolder)
        if (_content) {
            _content.hideDialog.connect(popup.close)
            _titleLabel.text = _content.title !== undefined ? _content.title : ""
            setupDialogButtons(_content.buttons)
            _content.forceActiveFocus()
        } else {
            setupDialogButtons(0)
        }
    }

    onClosed: popup.destroy()

    contentItem: ColumnLayout {
        spacing: 0

        VntLabel {
            id:                     _titleLabel
            objectName:             "dialogTitle"
            visible:                text !== ""
            font.pointSize:         ScreenTools.mediumFontPointSize
            horizontalAlignment:    Text.AlignHCenter
            verticalAlignment:      Text.AlignVCenter
            color:                  "black"
            Layout.fillWidth:       true
            Layout.preferredHeight: implicitHeight + 12
        }

        Item {
            id:                     _contentHolder
            Layout.margins:         1
            Layout.preferredWidth:  Math.min(popup._window ? popup._window.width * 0.9 : 0, popup._content ? popup._content.width : 0)
            Layout.preferredHeight: Math.min(popup._window ? popup._window.height * 0.9 : 0, popup._content ? popup._content.height : 0)
            clip:                   true
        }

        RowLayout {
            spacing:            1
            Layout.fillWidth:   true

            MorvikButton1 {
                id:                     _rejectButton
                // Clicked, never reached by Tab: Tab stays with the content,
                // which answers Enter and Escape.
                focusPolicy:            Qt.ClickFocus
                objectName:             "rejectButton"
                Layout.preferredWidth:  popup.width / 2 - 0.5
                _textPointSize:         ScreenTools.largeFontPointSize
                _textColor:             "#3598d1"
                onClicked:              if (popup._content) popup._content.reject()
            }
            MorvikButton1 {
                id:                     _acceptButton
                focusPolicy:            Qt.ClickFocus
                objectName:             "acceptButton"
                Layout.preferredWidth:  popup.width / 2 - 0.5
                _textPointSize:         ScreenTools.largeFontPointSize
                _textColor:             "#3598d1"
                onClicked:              if (popup._content) popup._content.accept()
            }
        }
    }

    background: Rectangle {
        color:  "white"
        radius: ScreenTools.defaultFontPixelWidth
    }
}
