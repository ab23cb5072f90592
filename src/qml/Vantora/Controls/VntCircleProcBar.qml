import QtQuick 2.15

import Vantora.Palette 1.0

// A round level gauge with a moving wave. The level rises in steps of 4 per
// frame (every 40 ms) and settles on the largest value not above rangeValue
// reachable in those steps; the text shows rangeValue.
Canvas {
    id:             root
    implicitWidth:  120
    implicitHeight: 120

    property real   rangeValue: 66
    property real   nowRange:   0
    property string title1
    property string title2
    property string title3
    // What the percentage measures ("used", "free"...), drawn after it.
    property string valueLabel
    property real   lineWidth:  2
    property real   waveWidth:  0.015
    property real   waveHeight: 2
    property real   speed:      0.28
    property real   xOffset:    0

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    // One frame's settling step of the level, after its drawing.
    function _step() {
        if (nowRange <= rangeValue) {
            nowRange += 4
        }
        if (nowRange > rangeValue) {
            nowRange -= 4
        }
        xOffset += speed
    }

    onPaint: {
        var ctx = getContext("2d")
        var r = height / 2
        var cR = r - 4 * lineWidth
        ctx.reset()
        ctx.clearRect(0, 0, width, height)

        ctx.lineWidth = lineWidth
        ctx.strokeStyle = _vntPal.buttonHighlight
        ctx.beginPath()
        ctx.arc(r, r, cR + 5, 0, 2 * Math.PI)
        ctx.stroke()

        ctx.save()
        ctx.beginPath()
        ctx.arc(r, r, cR, 0, 2 * Math.PI)
        ctx.clip()

        var sX = 0
        var axisLength = width
        ctx.beginPath()
        var step = 20 / axisLength
        for (var x = sX; x < sX + axisLength; x += step) {
            var y = height * (1 - nowRange / 100) + waveHeight * -Math.sin((x + sX) * waveWidth + xOffset)
            if (x === sX) {
                ctx.moveTo(x, y)
            } else {
                ctx.lineTo(x, y)
            }
        }
        ctx.lineTo(sX + axisLength, height)
        ctx.lineTo(sX, height)
        ctx.closePath()
        ctx.fillStyle = "#1c86d1"
        ctx.fill()
        ctx.restore()

        var size = 0.4 * cR
        ctx.fillStyle = _vntPal.text
        ctx.textAlign = "center"
        ctx.textBaseline = "middle"
        ctx.font = (valueLabel !== "" ? size * 0.75 : size) + "px sans-serif"
        ctx.fillText(Math.floor(rangeValue) + "%" + (valueLabel !== "" ? " " + valueLabel : ""), r, r)
        ctx.font = (size * 0.9) + "px sans-serif"
        ctx.fillText(title1, r, 0.5 * r)
        ctx.font = (size * 0.55) + "px sans-serif"
        ctx.fillText(title2, r, 1.3 * r)
        ctx.fillText(title3, r, 1.5 * r)
    }

    Timer {
        interval:           40
        running:            root.visible
        repeat:             true
        onTriggered: {
            root.requestPaint()
            root._step()
        }
    }
}
