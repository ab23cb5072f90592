import QtQuick 2.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.ScreenTools 1.0

// A transparent handle over a map indicator: dragging it moves the item's
// coordinate (keeping its altitude), clicking selects the item.
Rectangle {
    id:         root
    x:          itemIndicator ? itemIndicator.x - _touchMarginHorizontal : 0
    y:          itemIndicator ? itemIndicator.y - _touchMarginVertical : 0
    width:      itemIndicator ? itemIndicator.width + 2 * _touchMarginHorizontal : 0
    height:     itemIndicator ? itemIndicator.height + 2 * _touchMarginVertical : 0
    color:      "transparent"
    z:          Vantora.zOrderMapItems + 1
    enabled:    visible

    property var mapControl
    property var itemIndicator
    property var itemCoordinate

    signal clicked()
    signal dragStart()
    signal dragStop()

    readonly property real _touchWidth:            itemIndicator ? Math.max(itemIndicator.width, ScreenTools.minTouchPixels) : 0
    readonly property real _touchHeight:           itemIndicator ? Math.max(itemIndicator.height, ScreenTools.minTouchPixels) : 0
    readonly property real _touchMarginHorizontal: ScreenTools.isMobile && itemIndicator ? (_touchWidth - itemIndicator.width) / 2 : 0
    readonly property real _touchMarginVertical:   ScreenTools.isMobile && itemIndicator ? (_touchHeight - itemIndicator.height) / 2 : 0

    property bool _dragStartSignalled: false
    property bool _preventCoordinateBindingLoop: false

    onXChanged: _updateCoordinate()
    onYChanged: _updateCoordinate()

    function _updateCoordinate() {
        if (!_mouseArea.drag.active || _preventCoordinateBindingLoop || !itemIndicator || !mapControl) {
            return
        }
        if (!_dragStartSignalled) {
            _dragStartSignalled = true
            root.dragStart()
        }
        _preventCoordinateBindingLoop = true
        var point = Qt.point(x + _touchMarginHorizontal + itemIndicator.anchorPoint.x,
                             y + _touchMarginVertical + itemIndicator.anchorPoint.y)
        var coordinate = mapControl.toCoordinate(point, false)
        coordinate.altitude = itemCoordinate ? itemCoordinate.altitude : NaN
        itemCoordinate = coordinate
        _preventCoordinateBindingLoop = false
    }

    MouseArea {
        id:             _mouseArea
        anchors.fill:   parent
        drag.target:    root
        drag.minimumX:  0
        drag.minimumY:  0
        // Through the mouse area's own parent, not the id: the handle's
        // marker may go first while the handle waits for its deletion, and
        // these limits are evaluated once more then.
        drag.maximumX:  parent && parent.parent ? parent.parent.width - parent.width : 0
        drag.maximumY:  parent && parent.parent ? parent.parent.height - parent.height : 0
        preventStealing: true
        // The item lands where the pointer is, not a threshold behind it.
        drag.smoothed:  false

        onClicked: {
            root.focus = true
            root.clicked()
        }

        drag.onActiveChanged: {
            if (!drag.active) {
                // The drag wrote x and y: follow the indicator again, so the
                // handle stays on it when the map pans or zooms.
                root.x = Qt.binding(function() { return root.itemIndicator ? root.itemIndicator.x - root._touchMarginHorizontal : 0 })
                root.y = Qt.binding(function() { return root.itemIndicator ? root.itemIndicator.y - root._touchMarginVertical : 0 })
                if (root._dragStartSignalled) {
                    root._dragStartSignalled = false
                    root.dragStop()
                }
            }
        }
    }
}
