import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// One bar per raw RC channel, its indicator moving with the channel's PWM
// value. controller is any object with a channelCount property and a
// channelRCValueChanged(channel, rcValue) signal.
Item {
    id:     root
    height: _grid.height
    width:  ScreenTools.defaultFontPixelWidth * (twoColumn ? 60 : 30)

    property var  controller
    property bool twoColumn: false

    readonly property int _pwmMin:     800
    readonly property int _pwmMax:     2200
    readonly property int _pwmDefault: 1500

    VntPalette { id: _vntPal; colorGroupEnabled: root.enabled }

    Connections {
        target: root.controller
        ignoreUnknownSignals: true
        function onChannelRCValueChanged(channel, rcValue) {
            var row = _repeater.itemAt(channel)
            if (row) {
                row.rcValue = rcValue
            }
        }
    }

    GridLayout {
        id:             _grid
        width:          parent.width
        columns:        root.twoColumn ? 2 : 1
        columnSpacing:  ScreenTools.defaultFontPixelWidth
        rowSpacing:     ScreenTools.defaultFontPixelHeight * 0.25

        Repeater {
            id:         _repeater
            objectName: "channelRepeater"
            model:  root.controller ? root.controller.channelCount : 0

            RowLayout {
                Layout.fillWidth:   true
                spacing:            ScreenTools.defaultFontPixelWidth

                property int  rcValue:  root._pwmDefault
                property bool mapped:   true
                property bool reversed: false

                // The channel's number, readable on both themes.
                VntLabel {
                    objectName:             "channelLabel"
                    text:                   index + 1
                    color:                  _vntPal.text
                    horizontalAlignment:    Text.AlignRight
                    Layout.minimumWidth:    ScreenTools.defaultFontPixelWidth * 2.5
                }

                Rectangle {
                    id:                 _bar
                    Layout.fillWidth:   true
                    height:             ScreenTools.defaultFontPixelHeight * 0.75
                    color:              _vntPal.windowShade

                    readonly property real _fraction: Math.max(0, Math.min(1, (parent.rcValue - root._pwmMin) / (root._pwmMax - root._pwmMin)))

                    Rectangle {
                        visible:    parent.parent.mapped
                        width:      ScreenTools.defaultFontPixelWidth * 0.75
                        height:     parent.height
                        color:      "yellow"
                        x:          (parent.parent.reversed ? 1 - _bar._fraction : _bar._fraction) * (parent.width - width)
                    }

                    VntLabel {
                        anchors.centerIn:   parent
                        visible:            !parent.parent.mapped
                        text:               qsTr("Not Mapped")
                    }
                }
            }
        }
    }
}
