import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// One box of the vehicle summary: a title bar with a round dot in the state
// colour, the box name and the state text in bold, and the body below it
// (the box's children).
Rectangle {
    id:             _box
    height:         ScreenTools.defaultFontPixelHeight * 13
    color:          _vntPal.windowShade
    border.width:   1
    border.color:   Qt.rgba(_vntPal.text.r, _vntPal.text.g, _vntPal.text.b, 0.1)
    clip:           true

    property string boxName
    property string stateText
    property color  stateColor: _vntPal.colorBlue
    default property alias content: _body.data

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    Button {
        id:             _titleBar
        anchors.left:   parent.left
        anchors.right:  parent.right
        height:         ScreenTools.defaultFontPixelHeight * 2
        flat:           true
        background:     Rectangle { color: _vntPal.windowShadeDark }
        contentItem: Row {
            id:             _titleRow
            spacing:        ScreenTools.defaultFontPixelWidth
            leftPadding:    ScreenTools.defaultFontPixelWidth / 2

            Rectangle {
                id:                     _stateDot
                anchors.verticalCenter: parent.verticalCenter
                width:                  ScreenTools.defaultFontPixelWidth * 1.75
                height:                 width
                radius:                 width / 2
                color:                  _box.stateColor
            }
            VntLabel {
                id:                     _boxNameLabel
                anchors.verticalCenter: parent.verticalCenter
                text:                   _box.boxName
            }
            // A long state (a sensor box's "Normal  indoor positioning") takes
            // the rest of the bar, on two lines and in a smaller font when it
            // must, rather than running past the box's edge.
            VntLabel {
                objectName:             "stateText"
                anchors.verticalCenter: parent.verticalCenter
                width:                  Math.max(0, _titleBar.width - _titleRow.leftPadding - _stateDot.width
                                                 - _boxNameLabel.width - _titleRow.spacing * 3)
                height:                 _titleBar.height
                verticalAlignment:      Text.AlignVCenter
                wrapMode:               Text.WordWrap
                maximumLineCount:       2
                fontSizeMode:           Text.Fit
                minimumPointSize:       ScreenTools.smallFontPointSize
                text:                   _box.stateText
                color:                  _box.stateColor
                font.bold:              true
            }
        }
    }

    Item {
        id:                 _body
        anchors.top:        _titleBar.bottom
        anchors.bottom:     parent.bottom
        anchors.left:       parent.left
        anchors.right:      parent.right
        anchors.margins:    ScreenTools.defaultFontPixelWidth / 2
    }
}
