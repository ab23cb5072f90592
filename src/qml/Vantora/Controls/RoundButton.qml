import QtQuick 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A round button with an image; a click toggles checked. While rotateImage
// is set the image turns; it snaps back when stopped.
Item {
    id:     root
    width:  radius * 2
    height: radius * 2

    property real radius:         ScreenTools.isMobile ? ScreenTools.defaultFontPixelHeight * 1.75 : ScreenTools.defaultFontPixelHeight * 1.25
    property bool rotateImage:    false
    property bool lightBorders:   true
    property bool checked:        false
    property var  exclusiveGroup: null
    property alias buttonImage:   _image.source

    signal clicked()

    onExclusiveGroupChanged: {
        if (exclusiveGroup) {
            exclusiveGroup.bindCheckable(root)
        }
    }

    onRotateImageChanged: {
        if (!rotateImage) {
            _rotation.stop()
            _image.rotation = 0
        }
    }

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    Rectangle {
        anchors.fill:   parent
        radius:         width / 2
        border.width:   1
        border.color:   root.lightBorders ? _vntPal.mapWidgetBorderLight : _vntPal.mapWidgetBorderDark
        color:          root.checked || _mouseArea.pressed ? _vntPal.buttonHighlight : _vntPal.button

        VntColoredImage {
            id:                 _image
            anchors.fill:       parent
            anchors.margins:    parent.width * 0.2
            color:              root.checked ? _vntPal.buttonHighlightText : _vntPal.buttonText
            fillMode:           Image.PreserveAspectFit
            mipmap:             true

            RotationAnimation on rotation {
                id:         _rotation
                loops:      Animation.Infinite
                from:       0
                to:         360
                duration:   500
                running:    root.rotateImage
            }
        }
    }

    MouseArea {
        id:             _mouseArea
        anchors.fill:   parent
        onClicked: {
            root.checked = !root.checked
            root.clicked()
        }
    }
}
