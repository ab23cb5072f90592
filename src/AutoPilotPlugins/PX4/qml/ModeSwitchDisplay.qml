import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// One flight mode of the multi-channel page: its name and channel, its
// description, the channel's live position and the threshold that triggers it
// (draggable when allowed).
Item {
    id:     root
    width:  ScreenTools.defaultFontPixelWidth * 40
    height: column.height

    property string flightModeName
    property string flightModeDescription
    property real   rcValue:                0
    property int    modeChannelIndex:       0
    property bool   modeChannelEnabled:     false
    property bool   modeSelected:           false
    property real   thresholdValue:         0
    property bool   thresholdDragEnabled:   false
    property var    channelListModel:       []

    signal modeChannelIndexSelected(int index)

    VntPalette { id: vntPal; colorGroupEnabled: root.enabled }

    readonly property real _barWidth: ScreenTools.defaultFontPixelWidth * 20

    Column {
        id:         column
        width:      parent.width
        spacing:    ScreenTools.defaultFontPixelHeight * 0.25

        Row {
            spacing: ScreenTools.defaultFontPixelWidth
            Rectangle {
                width:  nameLabel.width + ScreenTools.defaultFontPixelWidth
                height: nameLabel.height
                color:  root.modeSelected ? vntPal.buttonHighlight : vntPal.button
                VntLabel {
                    id:                 nameLabel
                    anchors.centerIn:   parent
                    text:               root.flightModeName
                    color:              root.modeSelected ? vntPal.buttonHighlightText : vntPal.buttonText
                }
            }
            VntComboBox {
                width:          ScreenTools.defaultFontPixelWidth * 15
                model:          root.channelListModel
                currentIndex:   root.modeChannelIndex
                enabled:        root.modeChannelEnabled
                onActivated:    root.modeChannelIndexSelected(index)
            }
        }

        VntLabel {
            width:      parent.width
            wrapMode:   Text.WordWrap
            visible:    !ScreenTools.isTinyScreen
            text:       root.flightModeDescription
        }

        Row {
            spacing: ScreenTools.defaultFontPixelWidth
            VntLabel { width: ScreenTools.defaultFontPixelWidth * 10; text: qsTr("Monitor:") }
            Item {
                width:  root._barWidth
                height: ScreenTools.defaultFontPixelHeight
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 2; color: vntPal.text }
                Rectangle {
                    x:      root.rcValue * root._barWidth - width / 2
                    width:  ScreenTools.defaultFontPixelWidth * 0.5
                    height: parent.height
                    color:  vntPal.text
                }
            }
        }

        Row {
            spacing: ScreenTools.defaultFontPixelWidth
            VntLabel { width: ScreenTools.defaultFontPixelWidth * 10; text: qsTr("Threshold:") }
            Item {
                id:     thresholdBar
                width:  root._barWidth
                height: ScreenTools.defaultFontPixelHeight
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 2; color: vntPal.text }
                Rectangle {
                    id:     thresholdIndicator
                    x:      root.thresholdValue * root._barWidth - width / 2
                    width:  ScreenTools.defaultFontPixelWidth
                    height: parent.height
                    color:  root.thresholdDragEnabled ? vntPal.buttonHighlight : vntPal.text

                    MouseArea {
                        anchors.fill:       parent
                        enabled:            root.thresholdDragEnabled
                        drag.target:        parent
                        drag.axis:          Drag.XAxis
                        drag.minimumX:      -parent.width / 2
                        drag.maximumX:      root._barWidth - parent.width / 2
                        onReleased:         root.thresholdValue = (thresholdIndicator.x + thresholdIndicator.width / 2) / root._barWidth
                    }
                }
            }
        }
    }
}
