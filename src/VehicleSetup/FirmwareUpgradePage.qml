import QtQuick          2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts  1.12

import Vantora.Controllers 1.0

// Flashes a board plugged in over USB: PX4 firmware by release channel,
// ArduPilot firmware from the manifest, or a file or address of the operator's.
Item {
    id: root

    property bool _bootloaderFound: false
    property bool _flashing:        false

    FirmwareUpgradeController {
        id:             controller
        statusLog:      statusLog
        progressBar:    progressBar

        onNoBoardFound:          statusLog.append(qsTr("Plug in your board over USB to start the firmware upgrade."))
        onBoardGone:             _bootloaderFound = false
        onShowFirmwareSelectDlg: _bootloaderFound = true
        onFlashComplete:         { _flashing = false; _bootloaderFound = false }
        onError:                 { _flashing = false; _bootloaderFound = false }
    }

    // The controller calls append(line) with one value; lines are rich text.
    Item {
        id: statusLog
        function append(line) {
            logArea.append(line)
            return true
        }
    }

    Component.onCompleted: controller.startBoardSearch()

    ColumnLayout {
        anchors.fill:    parent
        anchors.margins: 8
        spacing:         8

        Label {
            Layout.fillWidth: true
            wrapMode:         Text.WordWrap
            text: controller.boardType === ""
                  ? qsTr("Searching for a board...")
                  : qsTr("Found %1 (%2) on %3").arg(controller.boardType).arg(controller.boardDescription).arg(controller.boardPort)
        }

        ProgressBar {
            id:               progressBar
            Layout.fillWidth: true
            from:             0
            to:               1
        }

        RowLayout {
            visible: _bootloaderFound && !_flashing && controller.pixhawkBoard
            Button {
                text:      controller.px4StableVersion === "" ? qsTr("PX4 stable") : qsTr("PX4 stable %1").arg(controller.px4StableVersion)
                onClicked: { _flashing = true; controller.flash(FirmwareUpgradeController.AutoPilotStackPX4, FirmwareUpgradeController.StableFirmware) }
            }
            Button {
                text:      controller.px4BetaVersion === "" ? qsTr("PX4 beta") : qsTr("PX4 beta %1").arg(controller.px4BetaVersion)
                onClicked: { _flashing = true; controller.flash(FirmwareUpgradeController.AutoPilotStackPX4, FirmwareUpgradeController.BetaFirmware) }
            }
        }

        RowLayout {
            visible: _bootloaderFound && !_flashing && controller.apmFirmwareNames.length > 0
            ComboBox {
                id:                   apmChoice
                Layout.fillWidth:     true
                model:                controller.apmFirmwareNames
                currentIndex:         controller.apmFirmwareNamesBestIndex
            }
            Button {
                text:      qsTr("Flash ArduPilot")
                enabled:   apmChoice.currentIndex >= 0 && controller.apmFirmwareUrls[apmChoice.currentIndex] !== ""
                onClicked: { _flashing = true; controller.flashFirmwareUrl(controller.apmFirmwareUrls[apmChoice.currentIndex]) }
            }
        }

        RowLayout {
            visible: _bootloaderFound && !_flashing
            TextField {
                id:                 customFirmware
                Layout.fillWidth:   true
                placeholderText:    qsTr("Firmware file or address")
                selectByMouse:      true
            }
            Button {
                text:      qsTr("Flash file")
                enabled:   customFirmware.text !== ""
                onClicked: { _flashing = true; controller.flashFirmwareUrl(customFirmware.text) }
            }
        }

        ScrollView {
            Layout.fillWidth:  true
            Layout.fillHeight: true
            TextArea {
                id:         logArea
                readOnly:   true
                textFormat: TextEdit.RichText
                wrapMode:   TextEdit.Wrap
            }
        }
    }
}
