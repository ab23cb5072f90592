import QtQuick 2.15

// Aiming aids drawn over a video picture: the rule-of-thirds grid (two
// vertical and two horizontal lines at a third and two thirds of the
// picture) and a crosshair at its centre. Place it exactly over the
// picture's own rectangle (not over letterbox bars), so that the thirds and
// the centre are the picture's.
//
// Each line is a thin light line between two dark edges, legible over
// bright and dark pictures alike. Every dark edge is drawn before any light
// line, so that where lines cross the light lines stay whole. Nothing here
// takes the mouse: the video controls under and over it keep working.
Item {
    id: overlay

    property bool showGrid:      true
    property bool showCrosshair: true

    // Light centre and dark edges of every line, in item pixels.
    readonly property real  lineWidth:  1
    readonly property real  edgeWidth:  1
    readonly property color lineColor:  Qt.rgba(1, 1, 1, 0.9)
    readonly property color edgeColor:  Qt.rgba(0, 0, 0, 0.6)
    // Length of each crosshair arm from the centre: a tenth of the picture's
    // shorter side, and never less than a few pixels.
    readonly property real  armLength:  Math.max(6, Math.round(Math.min(width, height) / 10))

    // The lines shown: vertical or not, centred on position (an x for a
    // vertical line, a y for a horizontal one), running length from from.
    readonly property var _lines: {
        var lines = []
        if (showGrid) {
            for (var i = 1; i <= 2; i++) {
                lines.push({ vertical: true,  position: width * i / 3,  from: 0, length: height })
                lines.push({ vertical: false, position: height * i / 3, from: 0, length: width })
            }
        }
        if (showCrosshair) {
            lines.push({ vertical: false, position: height / 2, from: Math.round(width / 2 - armLength),  length: 2 * armLength })
            lines.push({ vertical: true,  position: width / 2,  from: Math.round(height / 2 - armLength), length: 2 * armLength })
        }
        return lines
    }

    // One line of _lines, thickness wide across it.
    component Stroke: Rectangle {
        required property var modelData
        property real thickness: 1

        x:      modelData.vertical ? Math.round(modelData.position - thickness / 2) : modelData.from
        y:      modelData.vertical ? modelData.from : Math.round(modelData.position - thickness / 2)
        width:  modelData.vertical ? thickness : modelData.length
        height: modelData.vertical ? modelData.length : thickness
    }

    Repeater {
        model: overlay._lines
        Stroke { thickness: overlay.lineWidth + 2 * overlay.edgeWidth; color: overlay.edgeColor }
    }
    Repeater {
        model: overlay._lines
        Stroke { thickness: overlay.lineWidth; color: overlay.lineColor }
    }
}
