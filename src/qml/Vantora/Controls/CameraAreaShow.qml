import QtQuick 2.15
import QtQuick.Window 2.15

import Vantora.Palette 1.0

// The camera's footprint: a filled quadrilateral through four screen points,
// repainted every 10 ms.
Item {
    id: root

    property point p1
    property point p2
    property point p3
    property point p4

    VntPalette { id: _vntPal }

    function getWidth() {
        var xs = [ p1.x, p2.x, p3.x, p4.x ]
        return Math.max.apply(null, xs) - Math.min.apply(null, xs)
    }

    function getHeight() {
        var ys = [ p1.y, p2.y, p3.y, p4.y ]
        return Math.max.apply(null, ys) - Math.min.apply(null, ys)
    }

    // False when a point lies more than half a screen outside the screen.
    function getValid() {
        var points = [ p1, p2, p3, p4 ]
        for (var i = 0; i < points.length; i++) {
            if (points[i].x > 1.5 * Screen.width || points[i].x < -0.5 * Screen.width
                    || points[i].y > 1.5 * Screen.height || points[i].y < -0.5 * Screen.height) {
                return false
            }
        }
        return true
    }

    Canvas {
        id:             _canvas
        anchors.fill:   parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.globalAlpha = 0.5
            ctx.fillStyle = _vntPal.colorBlue
            ctx.strokeStyle = _vntPal.colorBlue
            ctx.lineWidth = 1
            ctx.beginPath()
            ctx.moveTo(root.p1.x, root.p1.y)
            ctx.lineTo(root.p2.x, root.p2.y)
            ctx.lineTo(root.p3.x, root.p3.y)
            ctx.lineTo(root.p4.x, root.p4.y)
            ctx.closePath()
            ctx.fill()
            ctx.stroke()
        }
    }

    Timer {
        interval:           10
        repeat:             true
        running:            root.visible
        triggeredOnStart:   true
        onTriggered:        _canvas.requestPaint()
    }
}
