import QtQuick 2.15

import Vantora.ScreenTools 1.0

// An item the operator can drag within its parent and scale with the wheel
// about the wheel position. Double click asks for a reset.
Item {
    id: root

    property bool allowDragging:   true
    property real minimumWidth:    ScreenTools.defaultFontPixelHeight * 5
    property real minimumHeight:   ScreenTools.defaultFontPixelHeight * 5
    property alias tForm:          _scale

    signal resetRequested()

    transform: Scale { id: _scale }

    MouseArea {
        anchors.fill:       parent
        enabled:            root.allowDragging
        cursorShape:        Qt.OpenHandCursor
        drag.target:        root
        drag.minimumX:      0
        drag.minimumY:      0
        drag.maximumX:      root.parent ? root.parent.width - root.width * _scale.xScale : 0
        drag.maximumY:      root.parent ? root.parent.height - root.height * _scale.yScale : 0

        onPressed: {
            root.anchors.left = undefined
            root.anchors.right = undefined
            root.anchors.top = undefined
            root.anchors.bottom = undefined
            root.anchors.horizontalCenter = undefined
            root.anchors.verticalCenter = undefined
            root.anchors.centerIn = undefined
        }
        onDoubleClicked: root.resetRequested()

        onWheel: {
            var factor = wheel.angleDelta.y > 0 ? 1 + 1 / 25 : 1 - 1 / 25
            var newScale = _scale.xScale * factor
            var newWidth = root.width * newScale
            var newHeight = root.height * newScale
            // Scale about the wheel position: the point under it stays put.
            var newX = Math.max(0, root.x + wheel.x * _scale.xScale * (1 - factor))
            var newY = Math.max(0, root.y + wheel.y * _scale.yScale * (1 - factor))
            if (newWidth < root.minimumWidth || newHeight < root.minimumHeight) {
                return
            }
            if (root.parent && (newX + newWidth > root.parent.width || newY + newHeight > root.parent.height)) {
                return
            }
            root.x = newX
            root.y = newY
            _scale.xScale = newScale
            _scale.yScale = newScale
        }
    }
}
