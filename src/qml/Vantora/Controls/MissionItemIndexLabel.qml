import QtQuick 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The numbered badge of a plan item on the map, with an optional side label
// and the gimbal's view wedge.
Canvas {
    id:     root
    width:  _width
    height: _height

    property string label
    property int    index:               0
    property bool   checked:             false
    property bool   small:               false
    property bool   child:               false
    property bool   highlightSelected:   false
    property var    color:               checked ? "green" : (child ? _vntPal.mapIndicatorChild : _vntPal.mapIndicator)
    property real   anchorPointX:        _width / 2
    property real   anchorPointY:        _height / 2
    property bool   specifiesCoordinate: true
    property real   gimbalYaw:           0
    property real   vehicleYaw:          0
    property bool   showGimbalYaw:       false
    property bool   showSequenceNumbers: true

    signal clicked()

    // Odd radii, so the badge has a centre pixel.
    readonly property real _normalRadius: _odd(Math.ceil(ScreenTools.defaultFontPixelHeight * 0.66))
    readonly property real _smallRadius:  _odd(Math.ceil(ScreenTools.defaultFontPixelHeight * ScreenTools.smallFontPointRatio / 2))
    readonly property real _indicatorRadius: small ? _smallRadius : _normalRadius
    readonly property real _gimbalRadius: ScreenTools.defaultFontPixelHeight
    readonly property real _width:  Math.max(_indicatorRadius * 2, showGimbalYaw ? _gimbalRadius * 2 : 0) + (_sideLabel.visible ? _sideLabel.width : 0)
    readonly property real _height: Math.max(_indicatorRadius * 2, showGimbalYaw ? _gimbalRadius * 2 : 0)

    readonly property string shownIndex: (index === 0 || index === -1) ? label.charAt(0)
                                         : (showSequenceNumbers ? String(index) : "")

    function _odd(value) { return value % 2 === 0 ? value + 1 : value }

    VntPalette { id: _vntPal }

    onColorChanged:         requestPaint()
    onGimbalYawChanged:     requestPaint()
    onVehicleYawChanged:    requestPaint()
    onShowGimbalYawChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        if (showGimbalYaw) {
            var angle = (vehicleYaw + gimbalYaw - 90) * Math.PI / 180
            ctx.globalAlpha = 0.75
            ctx.fillStyle = String(color)
            ctx.beginPath()
            ctx.moveTo(anchorPointX, anchorPointY)
            ctx.arc(anchorPointX, anchorPointY, _gimbalRadius, angle - Math.PI / 4, angle + Math.PI / 4)
            ctx.closePath()
            ctx.fill()
        }
    }

    Rectangle {
        id:         _indicator
        x:          root.anchorPointX - width / 2
        y:          root.anchorPointY - height / 2
        width:      root._indicatorRadius * 2
        height:     width
        radius:     width / 2
        color:      root.color
        border.color: root.highlightSelected ? "white" : "transparent"

        Text {
            anchors.centerIn:   parent
            text:               root.shownIndex
            textFormat:         Text.PlainText
            color:              "white"
            font.pointSize:     root.small ? ScreenTools.smallFontPointSize : ScreenTools.defaultFontPointSize
            font.family:        ScreenTools.normalFontFamily
        }
    }

    Rectangle {
        id:                     _sideLabel
        anchors.left:           _indicator.right
        anchors.verticalCenter: _indicator.verticalCenter
        width:                  _sideText.contentWidth + ScreenTools.defaultFontPixelWidth
        height:                 _sideText.contentHeight
        radius:                 height / 2
        color:                  "white"
        opacity:                0.5
        visible:                root.label.length > 1 && !root.small
    }

    Text {
        id:                 _sideText
        anchors.centerIn:   _sideLabel
        text:               root.label
        textFormat:         Text.PlainText
        color:              "black"
        visible:            _sideLabel.visible
        font.pointSize:     ScreenTools.defaultFontPointSize
        font.family:        ScreenTools.normalFontFamily
    }

    MouseArea {
        anchors.fill:   parent
        onClicked:      root.clicked()
    }
}
