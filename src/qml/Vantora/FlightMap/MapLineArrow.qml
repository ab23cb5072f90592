import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// A chevron on the line from fromCoord to toCoord, pointing along it, at
// arrowPosition quarters of the distance from fromCoord.
MapQuickItem {
    id: root

    property color  arrowColor:     "white"
    property var    fromCoord:      QtPositioning.coordinate()
    property var    toCoord:        QtPositioning.coordinate()
    property int    arrowPosition:  1

    property real _heading: 0

    anchorPoint.x:  sourceItem.width / 2
    anchorPoint.y:  0
    coordinate:     QtPositioning.coordinate()

    function _update() {
        if (fromCoord && toCoord && fromCoord.isValid && toCoord.isValid) {
            var distance = fromCoord.distanceTo(toCoord)
            _heading = fromCoord.azimuthTo(toCoord)
            coordinate = fromCoord.atDistanceAndAzimuth((distance / 4) * arrowPosition, _heading)
        } else {
            _heading = 0
            coordinate = QtPositioning.coordinate()
        }
    }

    onFromCoordChanged:     _update()
    onToCoordChanged:       _update()
    onArrowPositionChanged: _update()
    Component.onCompleted:  _update()

    sourceItem: Canvas {
        id:     _canvas
        width:  _arrowSize * 2
        height: _arrowSize

        readonly property real _arrowSize: 15

        transform: Rotation {
            origin.x:   _canvas.width / 2
            origin.y:   0
            angle:      root._heading
        }

        onPaint: {
            var context = getContext("2d")
            context.reset()
            context.strokeStyle = root.arrowColor
            context.lineWidth = 2
            context.beginPath()
            context.moveTo(width / 2, 0)
            context.lineTo(0, height)
            context.moveTo(width / 2, 0)
            context.lineTo(width, height)
            context.stroke()
        }

        Connections {
            target:                 root
            function onArrowColorChanged() { _canvas.requestPaint() }
        }
    }
}
