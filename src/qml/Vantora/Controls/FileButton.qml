import QtQuick 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// One file of the station's own file dialogs, with a menu glyph at the right.
Rectangle {
    id:             root
    implicitWidth:  ScreenTools.implicitButtonWidth
    implicitHeight: ScreenTools.implicitButtonHeight
    color:          _highlighted ? _vntPal.buttonHighlight : _vntPal.button

    property bool  highlight: false
    property alias text:      _label.text

    readonly property bool _highlighted: highlight || _mouseArea.pressed

    signal clicked()
    signal hamburgerClicked()

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    VntLabel {
        id:                     _label
        anchors.left:           parent.left
        anchors.leftMargin:     ScreenTools.defaultFontPixelWidth
        anchors.right:          _hamburger.left
        anchors.verticalCenter: parent.verticalCenter
        elide:                  Text.ElideRight
        color:                  root._highlighted ? _vntPal.buttonHighlightText : _vntPal.buttonText
    }

    MouseArea {
        id:             _mouseArea
        anchors.fill:   parent
        onClicked:      root.clicked()
    }

    VntColoredImage {
        id:                     _hamburger
        anchors.right:          parent.right
        anchors.rightMargin:    ScreenTools.defaultFontPixelWidth / 2
        anchors.verticalCenter: parent.verticalCenter
        width:                  ScreenTools.defaultFontPixelHeight
        height:                 width
        sourceSize.height:      height
        source:                 "qrc:/qmlimages/Hamburger.svg"
        color:                  _label.color

        MouseArea {
            anchors.fill:       parent
            anchors.margins:    -ScreenTools.defaultFontPixelWidth / 2
            onClicked:          root.hamburgerClicked()
        }
    }
}
