import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// One button of the setup view's page column: the page's icon, tinted red
// while the page is not set up, and its name.
Button {
    id:             control
    text:           "Button"
    focusPolicy:    Qt.ClickFocus
    hoverEnabled:   !ScreenTools.isMobile
    implicitHeight: ScreenTools.defaultFontPixelHeight * 2.5

    property bool   setupComplete:  true
    property bool   setupIndicator: true
    property color  imageColor:     "transparent"     // unset: the state decides
    property string imageResource:  "/qmlimages/subMenuButtonImage.png"
    property size   sourceSize:     Qt.size(ScreenTools.defaultFontPixelHeight * 2, ScreenTools.defaultFontPixelHeight * 2)

    readonly property bool  _showHighlight: pressed || checked
    readonly property color _iconColor: imageColor.a > 0 ? imageColor : (setupComplete ? vntPal.button : "red")

    VntPalette { id: vntPal; colorGroupEnabled: control.enabled }

    background: Rectangle {
        color: _showHighlight ? vntPal.buttonHighlight : vntPal.windowShade
    }

    contentItem: Item {
        implicitHeight: Math.max(image.height, label.implicitHeight)

        VntColoredImage {
            id:                     image
            objectName:             "icon"
            anchors.left:           parent.left
            anchors.leftMargin:     ScreenTools.defaultFontPixelWidth
            anchors.verticalCenter: parent.verticalCenter
            width:                  ScreenTools.defaultFontPixelHeight * 2
            height:                 width
            sourceSize:             control.sourceSize
            source:                 control.imageResource
            color:                  control._iconColor
            visible:                source != ""
        }

        VntLabel {
            id:                     label
            anchors.left:           image.right
            anchors.leftMargin:     ScreenTools.defaultFontPixelWidth
            anchors.verticalCenter: parent.verticalCenter
            text:                   control.text
            color:                  _showHighlight ? vntPal.buttonHighlightText : vntPal.buttonText
        }
    }
}
