import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Channel, address and data rate of a Crazyflie's radio link.
SetupPage {
    id:             syslinkPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight * 0.5

            readonly property real _fieldWidth: ScreenTools.defaultFontPixelWidth * 12

            SyslinkComponentController { id: controller }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            VntLabel {
                text:           qsTr("Radio Settings")
                font.family:    ScreenTools.demiboldFontFamily
            }

            Rectangle {
                width:  innerColumn.width
                height: radioGrid.height + ScreenTools.defaultFontPixelHeight
                color:  vntPal.windowShade

                GridLayout {
                    id:                 radioGrid
                    anchors.margins:    ScreenTools.defaultFontPixelHeight * 0.5
                    anchors.top:        parent.top
                    anchors.left:       parent.left
                    columns:            2
                    columnSpacing:      ScreenTools.defaultFontPixelWidth

                    VntLabel { text: qsTr("Channel") }
                    VntTextField {
                        objectName:         "channelField"
                        Layout.preferredWidth: innerColumn._fieldWidth
                        text:               controller.radioChannel
                        inputMethodHints:   Qt.ImhDigitsOnly
                        validator:          IntValidator { bottom: 0; top: 125 }
                        onEditingFinished:  controller.radioChannel = text
                    }
                    VntLabel {
                        Layout.columnSpan:      2
                        Layout.maximumWidth:    innerColumn.width
                        text:                   "Channel can be between 0 and 125"
                        font.pointSize:         ScreenTools.smallFontPointSize
                        wrapMode:               Text.WordWrap
                    }

                    VntLabel { text: qsTr("Address") }
                    VntTextField {
                        objectName:         "addressField"
                        Layout.preferredWidth: innerColumn._fieldWidth
                        text:               controller.radioAddress
                        maximumLength:      10
                        validator:          RegularExpressionValidator { regularExpression: /^[0-9A-Fa-f]*$/ }
                        onEditingFinished:  controller.radioAddress = text
                    }
                    VntLabel {
                        Layout.columnSpan:      2
                        Layout.maximumWidth:    innerColumn.width
                        text:                   "Address in hex. Default is E7E7E7E7E7."
                        font.pointSize:         ScreenTools.smallFontPointSize
                        wrapMode:               Text.WordWrap
                    }

                    VntLabel { text: qsTr("Data Rate") }
                    VntComboBox {
                        objectName:         "rateCombo"
                        Layout.fillWidth:   true
                        model:              controller.radioRates
                        currentIndex:       controller.radioRate
                        onActivated:        controller.radioRate = index
                    }
                }
            }

            VntButton {
                width:      innerColumn._fieldWidth
                text:       "Restore Defaults"
                onClicked:  controller.resetDefaults()
            }
        }
    }
}
