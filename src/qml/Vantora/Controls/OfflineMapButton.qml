import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// One offline tile set: its name, size and tile count, and a dot that shows
// whether the set is complete.
Button {
    id:             control
    height:         ScreenTools.defaultFontPixelHeight * 4
    hoverEnabled:   !ScreenTools.isMobile

    property var    tileSet:    null
    property var    currentSet: null
    property bool   complete:   false
    property int    tiles:      0
    property string size:       ""

    readonly property bool _highlighted: pressed || hovered || checked || (currentSet !== null && currentSet === tileSet)

    VntPalette { id: _vntPal; colorGroupEnabled: control.enabled }

    background: Rectangle {
        color: control._highlighted ? _vntPal.buttonHighlight : _vntPal.button
    }

    contentItem: Item {
        VntLabel {
            anchors.left:           parent.left
            anchors.verticalCenter: parent.verticalCenter
            text:                   control.text
            color:                  control._highlighted ? _vntPal.buttonHighlightText : _vntPal.buttonText
        }

        Row {
            anchors.right:          parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing:                ScreenTools.defaultFontPixelWidth

            VntLabel {
                anchors.verticalCenter: parent.verticalCenter
                text:                   control.size + (control.tiles > 0 ? " (" + control.tiles + " tiles)" : "")
                color:                  control._highlighted ? _vntPal.buttonHighlightText : _vntPal.buttonText
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width:                  ScreenTools.defaultFontPixelHeight
                height:                 width
                radius:                 width / 2
                color:                  control.complete ? "#31f55b" : "#fc5656"
            }
            VntColoredImage {
                anchors.verticalCenter: parent.verticalCenter
                width:                  ScreenTools.defaultFontPixelHeight
                height:                 width
                sourceSize.height:      height
                source:                 "/res/buttonRight.svg"
                color:                  control._highlighted ? _vntPal.buttonHighlightText : _vntPal.buttonText
            }
        }
    }
}
