import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0

// The upload of the current mission. While the vehicle flies a mission the
// upload would replace it in flight: the operator is told which vehicle and
// slides to confirm; otherwise the mission goes at once. Its parts are
// named after its objectName ("...Text", "...Slider", "...Cancel").
Popup {
    id:                 root
    modal:              true
    focus:              true
    anchors.centerIn:   Overlay.overlay
    padding:            ScreenTools.defaultFontPixelWidth * 2
    background: Rectangle { color: "#222222"; radius: 4; border.color: "orange" }

    property var controller: Vantora.morvikMissionController

    property string _prompt: ""

    // Sends the current mission, asking first when that changes a mission in flight.
    function upload() {
        if (!controller) {
            return
        }
        if (controller.uploadChangesFlyingMission()) {
            _prompt = controller.flyingUploadPrompt()
            open()
        } else {
            controller.sendToVehicle()
        }
    }

    ColumnLayout {
        spacing: ScreenTools.defaultFontPixelHeight / 2

        VntLabel {
            objectName:             root.objectName + "Text"
            text:                   root._prompt
            color:                  "orange"
            font.bold:              true
            wrapMode:               Text.WordWrap
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 40
        }
        SliderSwitch {
            objectName:             root.objectName + "Slider"
            confirmText:            qsTr("Slide to upload mission")
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 40
            onAccept: {
                root.close()
                root.controller.sendToVehicle()
            }
        }
        VntButton {
            objectName:         root.objectName + "Cancel"
            text:               qsTr("Cancel")
            Layout.alignment:   Qt.AlignHCenter
            onClicked:          root.close()
        }
    }
}
