import QtQuick 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Slide to confirm: the knob dragged to the right end emits accept(), then
// returns to the start.
Rectangle {
    id:             root
    implicitWidth:  _label.contentWidth + height * 3
    implicitHeight: _label.contentHeight * 2.5
    radius:         height / 2
    color:          _vntPal.windowShade

    property string confirmText
    property alias  fontPointSize: _label.font.pointSize

    readonly property real _border:   4
    readonly property real _diameter: height - _border * 2

    signal accept()

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    VntLabel {
        id:                 _label
        anchors.centerIn:   parent
        text:               root.confirmText
        font.family:        ScreenTools.isMobile ? "Noto Sans CJK JP" : "Microsoft YaHei UI"
    }

    Rectangle {
        id:         _slider
        x:          root._border
        y:          root._border
        width:      root._diameter
        height:     width
        radius:     width / 2
        color:      _vntPal.primaryButton

        VntColoredImage {
            anchors.centerIn:   parent
            width:              parent.width * 0.6
            height:             width
            sourceSize.height:  height
            source:             "/res/ArrowRight.svg"
            color:              _vntPal.primaryButtonText
        }
    }

    MouseArea {
        anchors.fill:       _slider
        drag.target:        _slider
        drag.axis:          Drag.XAxis
        drag.minimumX:      root._border
        drag.maximumX:      root.width - root._diameter - root._border
        preventStealing:    true

        // Where on the knob it was taken, so the release position says where
        // the knob would be: a quick slide whose last move events the drag
        // did not follow still confirms once the pointer reaches the end.
        property real _pressOffset: 0

        onPressed: _pressOffset = mouse.x

        onReleased: {
            var pointerKnobX = mapToItem(root, mouse.x, 0).x - _pressOffset
            var knobX = Math.max(_slider.x, pointerKnobX)
            if (knobX > root.width - root._diameter - root._border - root._border) {
                root.accept()
            }
            _slider.x = root._border
        }
    }
}
