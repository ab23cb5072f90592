.pragma library
.import QtQuick.Controls 2.15 as Controls

// What the dialog frames (VntPopupDialogContainer, MorvikPopupDialogContainer)
// share: making their content and choosing their buttons' texts.

// The frame's content, made from its dialogComponent or dialogSource with its
// dialogProperties, as a child of holder; null when there is none or it fails.
function createContent(frame, holder) {
    var component = frame.dialogComponent ? frame.dialogComponent
                                          : (frame.dialogSource ? Qt.createComponent(frame.dialogSource) : null)
    if (!component) {
        return null
    }
    var content = component.createObject(holder, frame.dialogProperties ? frame.dialogProperties : {})
    if (!content) {
        console.warn("Dialog content failed:", component.errorString())
    }
    return content
}

// The content may accept or reject while the frame shows that button.
function bindPermissions(content, acceptButton, rejectButton) {
    content.acceptAllowed = Qt.binding(function() { return acceptButton.visible })
    content.rejectAllowed = Qt.binding(function() { return rejectButton.visible })
}

// The texts of the accept and reject buttons for a set of standard buttons:
// the first button present in each list, in list order. An empty text means
// the frame shows no such button.

function _first(buttons, table) {
    for (var i = 0; i < table.length; i++) {
        if (buttons & table[i][0]) {
            return table[i][1]
        }
    }
    return ""
}

function acceptText(buttons) {
    return _first(buttons, [
        [ Controls.Dialog.Ok,                qsTr("Ok") ],
        [ Controls.Dialog.Open,              qsTr("Open") ],
        [ Controls.Dialog.Save,              qsTr("Save") ],
        [ Controls.Dialog.Apply,             qsTr("Apply") ],
        [ Controls.Dialog.SaveAll,           qsTr("Save All") ],
        [ Controls.Dialog.Yes,               qsTr("Yes") ],
        [ Controls.Dialog.YesToAll,          qsTr("Yes to All") ],
        [ Controls.Dialog.Retry,             qsTr("Retry") ],
        [ Controls.Dialog.Reset,             qsTr("Reset") ],
        [ Controls.Dialog.RestoreDefaults,   qsTr("Restore to Defaults") ],
        [ Controls.Dialog.Ignore,            qsTr("Ignore") ],
    ])
}

function rejectText(buttons) {
    return _first(buttons, [
        [ Controls.Dialog.Cancel,   qsTr("Cancel") ],
        [ Controls.Dialog.Close,    qsTr("Close") ],
        [ Controls.Dialog.No,       qsTr("No") ],
        [ Controls.Dialog.NoToAll,  qsTr("No to All") ],
        [ Controls.Dialog.Abort,    qsTr("Abort") ],
    ])
}
