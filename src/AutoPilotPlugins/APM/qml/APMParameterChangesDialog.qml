import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Asks the operator to confirm the parameter changes that a frame parameter
// file would make (APMAirframeComponentController.loadParameters): the list of
// changes, and the lines refused with their reasons. Opens by itself when a
// list is ready; nothing is written unless "Apply" is pressed.
Dialog {
    id:                 changesDialog
    objectName:         "parameterChangesDialog"
    title:              qsTr("Load Parameters")
    modal:              true
    width:              ScreenTools.defaultFontPixelWidth * 70
    height:             Math.min(ScreenTools.defaultFontPixelHeight * 30, contentColumn.implicitHeight + ScreenTools.defaultFontPixelHeight * 8)
    anchors.centerIn:   parent
    standardButtons:    controller && controller.pendingChanges.length > 0 ? Dialog.Apply | Dialog.Cancel : Dialog.Close

    // An APMAirframeComponentController.
    property var controller: null

    readonly property bool _listReady: !!controller && (controller.pendingChanges.length > 0 || controller.refusedChanges.length > 0)
    on_ListReadyChanged: if (_listReady) open()

    onApplied: {
        controller.applyParameterChanges()
        close()
    }
    onRejected: if (controller) controller.discardParameterChanges()
    onClosed:   if (controller) controller.discardParameterChanges()

    VntPalette { id: vntPal; colorGroupEnabled: true }

    Flickable {
        anchors.fill:   parent
        contentHeight:  contentColumn.implicitHeight
        clip:           true

        Column {
            id:         contentColumn
            width:      parent.width
            spacing:    ScreenTools.defaultFontPixelHeight / 2

            VntLabel {
                width:      parent.width
                wrapMode:   Text.WordWrap
                visible:    !!controller && controller.pendingChanges.length > 0
                text:       qsTr("The following parameters will be written to the vehicle:")
            }
            Repeater {
                objectName: "pendingChangesList"
                model:      controller ? controller.pendingChanges : []
                VntLabel {
                    text: modelData.name + ": " + modelData.oldValue + " \u2192 " + modelData.newValue
                }
            }
            VntLabel {
                width:      parent.width
                wrapMode:   Text.WordWrap
                visible:    !!controller && controller.refusedChanges.length > 0
                color:      vntPal.warningText
                text:       qsTr("These lines of the file are refused and will not be written:")
            }
            Repeater {
                objectName: "refusedChangesList"
                model:      controller ? controller.refusedChanges : []
                VntLabel {
                    width:      contentColumn.width
                    wrapMode:   Text.WordWrap
                    color:      vntPal.warningText
                    text:       modelData.name + " = " + modelData.value + ": " + modelData.reason
                }
            }
        }
    }
}
