import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Airframe: one box per airframe type with its picture and a drop-down of its
// airframes (the normal and the reversed motor-direction variant). Apply writes
// the chosen airframe after the operator confirms it.
SetupPage {
    id:             airframePage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         airframeSetup
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight / 2

            readonly property real _boxWidth:   ScreenTools.defaultFontPixelWidth * 28
            readonly property real _boxSpacing: ScreenTools.defaultFontPixelWidth

            AirframeComponentController { id: controller }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            // Reported as missing when the vehicle lacks it; Reset needs it.
            readonly property var _autostartFact: controller.getParameterFact(-1, "SYS_AUTOSTART", true)

            ButtonGroup { id: airframeTypeGroup }

            Dialog {
                id:                 applyDialog
                objectName:         "applyDialog"
                title:              qsTr("Apply and Restart")
                modal:              true
                standardButtons:    Dialog.Apply | Dialog.Cancel
                width:              ScreenTools.defaultFontPixelWidth * 60

                onApplied: {
                    controller.changeAutostart()
                    close()
                }

                Column {
                    width:      parent.width
                    spacing:    airframeSetup.spacing

                    // Small airframe ids are multirotors whose first setup may be started from here.
                    VntCheckBox {
                        text:       qsTr("Initial configuration")
                        visible:    controller.autostartId <= 70
                        checked:    controller.initConfig !== 0
                        onClicked:  controller.initConfig = checked ? 1 : 0
                    }
                    RowLayout {
                        visible: controller.autostartId <= 70
                        VntLabel { text: qsTr("Wheelbase: ") }
                        VntTextField {
                            text:               controller.wheelBase
                            showUnits:          true
                            unitsLabel:         qsTr("mm")
                            inputMethodHints:   Qt.ImhDigitsOnly
                            onEditingFinished:  controller.wheelBase = parseInt(text)
                        }
                    }
                    VntLabel {
                        width:      parent.width
                        wrapMode:   Text.WordWrap
                        visible:    controller.autostartId > 70
                        text:       qsTr("Clicking 'Apply' will save the changes you have made to your airframe configuration.")
                    }
                }
            }

            // A custom airframe: only the parameter editor can change it.
            Column {
                width:      parent.width
                spacing:    airframeSetup.spacing
                visible:    controller.showCustomConfigPanel

                VntLabel {
                    width:      parent.width
                    wrapMode:   Text.WordWrap
                    text:       qsTr("Your vehicle is using a custom airframe configuration. ") +
                                qsTr("This configuration can only be modified through the Parameter Editor.\n\n") +
                                qsTr("If you want to reset your airframe configuration and select a standard configuration, click 'Reset' below.")
                }
                VntButton {
                    text:       qsTr("Reset")
                    enabled:    !!airframeSetup._autostartFact
                    onClicked:  if (airframeSetup._autostartFact) airframeSetup._autostartFact.value = 0
                }
            }

            Column {
                width:      parent.width
                spacing:    airframeSetup.spacing
                visible:    !controller.showCustomConfigPanel

                RowLayout {
                    width: parent.width
                    VntLabel {
                        Layout.fillWidth:   true
                        wrapMode:           Text.WordWrap
                        text:               controller.currentVehicleName !== "" ? qsTr("You've connected a %1.").arg(controller.currentVehicleName)
                                                                                 : qsTr("Airframe is not set.")
                    }
                    VntButton {
                        id:         applyButton
                        objectName: "applyButton"
                        text:       qsTr("Apply and Restart")
                        onClicked:  applyDialog.open()
                    }
                }

                Flow {
                    width:      parent.width
                    spacing:    airframeSetup._boxSpacing

                    Repeater {
                        model: controller.airframeTypes

                        Rectangle {
                            id:         typeBox
                            width:      airframeSetup._boxWidth
                            height:     typeColumn.height + ScreenTools.defaultFontPixelHeight
                            color:      typeCheck.checked ? vntPal.buttonHighlight : vntPal.windowShade

                            readonly property var _type: modelData

                            // The airframe chosen in this box's drop-down becomes the one to apply.
                            function _choose() {
                                if (airframeCombo.currentIndex >= 0) {
                                    controller.autostartId = _type.airframes[airframeCombo.currentIndex].autostartId
                                    controller.currentVehicleIndex = airframeCombo.currentIndex
                                }
                            }

                            Column {
                                id:                 typeColumn
                                anchors.left:       parent.left
                                anchors.right:      parent.right
                                anchors.top:        parent.top
                                anchors.margins:    ScreenTools.defaultFontPixelHeight / 2
                                spacing:            ScreenTools.defaultFontPixelHeight / 4

                                VntLabel {
                                    text:   typeBox._type.name
                                    color:  typeCheck.checked ? vntPal.buttonHighlightText : vntPal.text
                                }

                                RadioButton {
                                    id:             typeCheck
                                    ButtonGroup.group: airframeTypeGroup
                                    checked:        typeBox._type.name === controller.currentAirframeType
                                    onClicked:      typeBox._choose()
                                }

                                Image {
                                    width:      parent.width
                                    height:     width * 0.75
                                    fillMode:   Image.PreserveAspectFit
                                    smooth:     true
                                    source:     airframeCombo.currentIndex <= 0 ? typeBox._type.imageResource : typeBox._type.subImageResource

                                    MouseArea {
                                        anchors.fill: parent
                                        onClicked: {
                                            typeCheck.checked = true
                                            applyButton.primary = true
                                            typeBox._choose()
                                        }
                                    }
                                }

                                VntComboBox {
                                    id:         airframeCombo
                                    width:      parent.width
                                    model:      typeBox._type.airframes
                                    textRole:   "text"
                                    currentIndex: typeBox._type.name === controller.currentAirframeType ? controller.currentVehicleIndex : 0

                                    onActivated: {
                                        typeCheck.checked = true
                                        applyButton.primary = true
                                        typeBox._choose()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
