import QtQuick 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A virtual stick for touch input. xAxis runs from -1 (left) to +1 (right);
// yAxis from -1 (bottom) to +1 (top), or 0 to +1 with yAxisPositiveRangeOnly.
// With yAxisReCenter off the stick keeps its height when released (throttle).
Item {
    id: root

    property real xAxis:                  0
    property real yAxis:                  0
    property bool yAxisPositiveRangeOnly: false
    property bool yAxisReCenter:          true
    property real xPositionDelta:         0
    property real yPositionDelta:         0
    property bool rectangleVisble:        true
    property var  flickableObject:        null
    property real stickPositionX:         width / 2
    property real stickPositionY:         width / 2
    property alias lightColors:           _mapPal.lightColors

    property real _centerXY:   width / 2
    property bool _processTouchPoints: false
    property bool _completed: false

    VntMapPalette { id: _mapPal }

    onWidthChanged:  if (_completed) _recalculate()
    onHeightChanged: if (_completed) _recalculate()
    onStickPositionXChanged: calculateXAxis()
    onStickPositionYChanged: calculateYAxis()
    onYAxisPositiveRangeOnlyChanged: calculateYAxis()

    // The stick starts at the centre, or at the bottom for a throttle that
    // does not re-centre.
    Component.onCompleted: {
        _completed = true
        stickPositionY = yAxisReCenter ? width / 2 : height
        _recalculate()
        console.debug("reCenter: ", _centerXY, width)
    }

    function _recalculate() {
        _centerXY = width / 2
        reCenter()
    }

    // Also while hidden: a pad hidden under the finger re-centres, and what
    // reads its axes must see that.
    function calculateXAxis() {
        if (width <= 0) {
            return
        }
        xAxis = stickPositionX / width * 2 - 1
    }

    function calculateYAxis() {
        if (height <= 0) {
            return
        }
        var range = yAxisPositiveRangeOnly ? 1 : 2
        yAxis = range * (1 - stickPositionY / height) - (yAxisPositiveRangeOnly ? 0 : 1)
    }

    function reCenter() {
        _processTouchPoints = false
        xPositionDelta = 0
        yPositionDelta = 0
        stickPositionX = _centerXY
        if (yAxisReCenter) {
            stickPositionY = _centerXY
        }
    }

    function thumbDown(touchPoints) {
        var point = touchPoints[0]
        xPositionDelta = point.x - _centerXY
        yPositionDelta = yAxisPositiveRangeOnly ? point.y - stickPositionY : point.y - _centerXY
        _processTouchPoints = true
    }

    function _track(point) {
        if (_processTouchPoints) {
            stickPositionX = Math.max(0, Math.min(width, point.x))
            stickPositionY = Math.max(0, Math.min(height, point.y))
        }
    }

    Image {
        anchors.fill:   parent
        source:         "/res/JoystickBezelLight.png"
        mipmap:         true
        smooth:         true
        visible:        root.rectangleVisble
        opacity:        0.6
    }

    Repeater {
        model: [
            { source: "/res/chevron-up.svg",                ax: 0.5,  ay: 0.1 },
            { source: "/res/chevron-down.svg",              ax: 0.5,  ay: 0.9 },
            { source: "/res/counter-clockwise-arrow.svg",   ax: 0.1,  ay: 0.5 },
            { source: "/res/clockwise-arrow.svg",           ax: 0.9,  ay: 0.5 },
        ]
        VntColoredImage {
            x:                  root.width * modelData.ax - width / 2
            y:                  root.height * modelData.ay - height / 2
            width:              root.width / 8
            height:             width
            sourceSize.height:  height
            source:             modelData.source
            color:              _mapPal.text
        }
    }

    Rectangle {
        x:          root.stickPositionX - width / 2
        y:          root.stickPositionY - height / 2
        width:      root.width / 5
        height:     width
        radius:     width / 2
        color:      _mapPal.text
        opacity:    0.6
    }

    MultiPointTouchArea {
        anchors.fill:   parent
        maximumTouchPoints: 1
        touchPoints: [ TouchPoint { id: _touchPoint } ]

        onPressed: {
            if (root.flickableObject) {
                root.flickableObject.interactive = false
            }
            root.thumbDown(touchPoints)
        }
        onUpdated:  root._track(_touchPoint)
        onReleased: _letGo()
        // The touch taken away (the pad hidden under the finger, another
        // item grabbing): the stick must not stay where it was.
        onCanceled: _letGo()

        function _letGo() {
            if (root.flickableObject) {
                root.flickableObject.interactive = true
            }
            root.reCenter()
        }
    }
}
