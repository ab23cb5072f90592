import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Flight modes: the mode switch channel, the flight mode of each of its six
// positions (the position the switch is in now highlighted), the simple and
// super-simple settings, and the options of the auxiliary switch channels
// (highlighted while the channel is high).
SetupPage {
    id:             flightModesPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         modesSetup
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight

            APMFlightModesComponentController { id: controller }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            readonly property var  _modeChannel:    controller.getParameterFact(-1, controller.modeChannelParam, false)
            readonly property real _comboWidth:     ScreenTools.defaultFontPixelWidth * 22
            readonly property var  _pwmTexts:       [ qsTr("PWM 0 - 1230"), qsTr("PWM 1231 - 1360"), qsTr("PWM 1361 - 1490"),
                                                      qsTr("PWM 1491 - 1620"), qsTr("PWM 1621 - 1749"), qsTr("PWM 1750 +") ]
            readonly property bool _customSimple:   controller.simpleModesSupported
                                                    && controller.simpleMode === APMFlightModesComponentController.SimpleModeCustom
            // The option parameters of this firmware: CH7_OPT on old
            // firmware, else the RC channel options of channels 6 to 16.
            readonly property bool _ch7OptOnly:     controller.parameterExists(-1, "CH7_OPT")
            readonly property var  _optionChannels: _ch7OptOnly ? [7] : [6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]

            component ParamCombo: VntComboBox {
                property var fact
                Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 22
                model:                  fact ? fact.enumStrings : []
                currentIndex:           fact ? fact.enumIndex : -1
                onActivated:            if (fact) fact.enumIndex = index
            }

            VntLabel {
                text:       qsTr("Flight Mode Settings")
                font.bold:  true
            }

            Rectangle {
                width:  parent.width
                height: modesColumn.height + ScreenTools.defaultFontPixelHeight
                color:  vntPal.windowShade

                ColumnLayout {
                    id:                 modesColumn
                    anchors.left:       parent.left
                    anchors.top:        parent.top
                    anchors.margins:    ScreenTools.defaultFontPixelHeight / 2
                    spacing:            ScreenTools.defaultFontPixelHeight / 2

                    RowLayout {
                        VntLabel { text: qsTr("Flight mode channel:") }
                        VntComboBox {
                            objectName: "modeChannelCombo"
                            visible:    !!modesSetup._modeChannel
                            Layout.preferredWidth: modesSetup._comboWidth
                            readonly property var fact: modesSetup._modeChannel
                            model:      [ qsTr("Not assigned"), qsTr("Channel 1"), qsTr("Channel 2"), qsTr("Channel 3"), qsTr("Channel 4"),
                                          qsTr("Channel 5"), qsTr("Channel 6"), qsTr("Channel 7"), qsTr("Channel 8") ]
                            currentIndex: fact ? Math.max(0, Math.min(8, fact.rawValue)) : 0
                            onActivated: if (fact) fact.rawValue = index
                        }
                        VntLabel {
                            visible:    !modesSetup._modeChannel
                            text:       qsTr(" (Channel 5)")
                        }
                    }

                    Repeater {
                        model: 6

                        RowLayout {
                            objectName: "flightModeRow" + (index + 1)
                            spacing:    ScreenTools.defaultFontPixelWidth

                            readonly property bool active: controller.activeFlightMode === index + 1
                            readonly property var  modeFact: controller.getParameterFact(-1, controller.modeParamPrefix + (index + 1))

                            Rectangle {
                                Layout.preferredWidth:  rowLabel.implicitWidth + ScreenTools.defaultFontPixelWidth
                                Layout.preferredHeight: rowLabel.implicitHeight + ScreenTools.defaultFontPixelHeight / 4
                                color:                  parent.active ? vntPal.buttonHighlight : "transparent"
                                VntLabel {
                                    id:                 rowLabel
                                    anchors.centerIn:   parent
                                    text:               qsTr("Flight Mode ") + (index + 1)
                                    color:              parent.parent.active ? vntPal.buttonHighlightText : vntPal.text
                                }
                            }
                            ParamCombo { fact: modeFact }
                            VntLabel {
                                Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 16
                                text:                   modesSetup._pwmTexts[index]
                            }
                            VntCheckBox {
                                visible:    modesSetup._customSimple
                                text:       qsTr("Simple")
                                checked:    !!controller.simpleModeEnabled[index]
                                onClicked:  controller.setSimpleMode(index, checked)
                            }
                            VntCheckBox {
                                visible:    modesSetup._customSimple
                                text:       qsTr("Super-Simple")
                                checked:    !!controller.superSimpleModeEnabled[index]
                                onClicked:  controller.setSuperSimpleMode(index, checked)
                            }
                        }
                    }

                    RowLayout {
                        visible: controller.simpleModesSupported
                        VntLabel { text: qsTr("Simple Mode") }
                        VntComboBox {
                            objectName:             "simpleModeCombo"
                            Layout.preferredWidth:  modesSetup._comboWidth
                            model:                  controller.simpleModeNames
                            currentIndex:           controller.simpleMode
                            onActivated:            controller.simpleMode = index
                        }
                    }
                }
            }

            VntLabel {
                text:       qsTr("Switch Options")
                font.bold:  true
            }

            Rectangle {
                width:  parent.width
                height: optionsColumn.height + ScreenTools.defaultFontPixelHeight
                color:  vntPal.windowShade

                ColumnLayout {
                    id:                 optionsColumn
                    anchors.left:       parent.left
                    anchors.top:        parent.top
                    anchors.margins:    ScreenTools.defaultFontPixelHeight / 2
                    spacing:            ScreenTools.defaultFontPixelHeight / 4

                    Repeater {
                        model: modesSetup._optionChannels

                        RowLayout {
                            readonly property int  channel: modelData
                            readonly property var  optionFact: controller.getParameterFact(-1, modesSetup._ch7OptOnly ? "CH7_OPT" : "r.RC" + channel + "_OPTION", false)
                            readonly property bool high: !!controller.channelOptionEnabled[channel - 6]
                            visible: !!optionFact

                            Rectangle {
                                Layout.preferredWidth:  optionLabel.implicitWidth + ScreenTools.defaultFontPixelWidth
                                Layout.preferredHeight: optionLabel.implicitHeight + ScreenTools.defaultFontPixelHeight / 4
                                color:                  parent.high ? vntPal.buttonHighlight : "transparent"
                                VntLabel {
                                    id:                 optionLabel
                                    anchors.centerIn:   parent
                                    text:               qsTr("Channel option %1 :").arg(parent.parent.channel)
                                    color:              parent.parent.high ? vntPal.buttonHighlightText : vntPal.text
                                }
                            }
                            ParamCombo { fact: optionFact }
                        }
                    }
                }
            }
        }
    }
}
