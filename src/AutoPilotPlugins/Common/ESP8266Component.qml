import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The WiFi bridge: its version and address, access-point and station-mode
// names and passwords, the serial baud rate, and reboot / restore defaults.
// Names and passwords hold at most 16 bytes: what the bridge keeps is read
// back into the field once an edit is finished. Passwords stay masked until
// the operator reveals them.
SetupPage {
    id:             wifiPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight * 0.5

            readonly property real _fieldWidth: ScreenTools.defaultFontPixelWidth * 20

            ESP8266ComponentController { id: controller }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            VntLabel {
                text:           qsTr("Bridge")
                font.family:    ScreenTools.demiboldFontFamily
            }
            GridLayout {
                columns:        2
                columnSpacing:  ScreenTools.defaultFontPixelWidth
                VntLabel { text: qsTr("Firmware Version:") }
                VntLabel { objectName: "versionLabel"; text: controller.version }
                VntLabel { text: qsTr("IP Address:") }
                VntLabel { text: controller.wifiIPAddress }
            }

            VntLabel {
                text:           qsTr("Access Point")
                font.family:    ScreenTools.demiboldFontFamily
            }
            GridLayout {
                columns:        2
                columnSpacing:  ScreenTools.defaultFontPixelWidth

                VntLabel { text: qsTr("Network Name:") }
                VntTextField {
                    id:                     ssidField
                    objectName:             "ssidField"
                    Layout.preferredWidth:  innerColumn._fieldWidth
                    text:                   controller.wifiSSID
                    maximumLength:          16
                    onEditingFinished: {
                        controller.wifiSSID = text
                        text = Qt.binding(function() { return controller.wifiSSID })
                    }
                }
                VntLabel { text: qsTr("Password:") }
                RowLayout {
                    VntTextField {
                        id:                     passwordField
                        objectName:             "passwordField"
                        Layout.preferredWidth:  innerColumn._fieldWidth
                        text:                   controller.wifiPassword
                        maximumLength:          16
                        echoMode:               showPassword.checked ? TextInput.Normal : TextInput.Password
                        onEditingFinished: {
                            controller.wifiPassword = text
                            text = Qt.binding(function() { return controller.wifiPassword })
                        }
                    }
                    VntCheckBox { id: showPassword; objectName: "showPassword"; text: qsTr("Show") }
                }
            }

            VntLabel {
                text:           qsTr("Station Mode")
                font.family:    ScreenTools.demiboldFontFamily
            }
            GridLayout {
                columns:        2
                columnSpacing:  ScreenTools.defaultFontPixelWidth

                VntLabel { text: qsTr("Network Name:") }
                VntTextField {
                    Layout.preferredWidth:  innerColumn._fieldWidth
                    text:                   controller.wifiSSIDSta
                    maximumLength:          16
                    onEditingFinished: {
                        controller.wifiSSIDSta = text
                        text = Qt.binding(function() { return controller.wifiSSIDSta })
                    }
                }
                VntLabel { text: qsTr("Password:") }
                RowLayout {
                    VntTextField {
                        Layout.preferredWidth:  innerColumn._fieldWidth
                        text:                   controller.wifiPasswordSta
                        maximumLength:          16
                        echoMode:               showStaPassword.checked ? TextInput.Normal : TextInput.Password
                        onEditingFinished: {
                            controller.wifiPasswordSta = text
                            text = Qt.binding(function() { return controller.wifiPasswordSta })
                        }
                    }
                    VntCheckBox { id: showStaPassword; text: qsTr("Show") }
                }
            }

            VntLabel {
                text:           qsTr("Communication Link")
                font.family:    ScreenTools.demiboldFontFamily
            }
            RowLayout {
                spacing: ScreenTools.defaultFontPixelWidth
                VntLabel { text: qsTr("UART Baud Rate:") }
                VntComboBox {
                    objectName:             "baudCombo"
                    Layout.preferredWidth:  innerColumn._fieldWidth
                    model:                  controller.baudRates
                    currentIndex:           controller.baudIndex
                    onActivated:            controller.baudIndex = index
                }
            }

            RowLayout {
                spacing: ScreenTools.defaultFontPixelWidth
                VntButton {
                    text:       qsTr("Restore Defaults")
                    enabled:    !controller.busy
                    onClicked:  controller.restoreDefaults()
                }
                VntButton {
                    text:       qsTr("Reboot")
                    enabled:    !controller.busy
                    onClicked:  controller.reboot()
                }
                VntLabel {
                    visible:    controller.busy
                    text:       qsTr("Waiting for the bridge...")
                }
            }
        }
    }
}
