import QtQuick 2.15

import Vantora 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The panel a tool-strip button opens to its right, with an arrow pointing
// at the button. A click anywhere else, or hide(), closes it.
Item {
    id:         root
    z:          Vantora.zOrderWidgets
    visible:    false

    readonly property int dropLeft:  1
    readonly property int dropRight: 2
    readonly property int dropUp:    3
    readonly property int dropDown:  4

    property real radius:          ScreenTools.defaultFontPixelHeight / 2
    property real viewportMargins: 0
    property var  toolStrip

    signal clicked()

    property var  _parentButton:    null
    property var  _clickCatcher:    null
    property var  _edgePoint:       Qt.point(0, 0)
    readonly property real _arrowWidth: radius * 0.666
    readonly property real _margin:     ScreenTools.defaultFontPixelWidth

    function show(panelEdgeTopPoint, panelComponent, parentButton) {
        _parentButton = parentButton
        _edgePoint = panelEdgeTopPoint
        _loader.sourceComponent = panelComponent
        _calcPosition()
        visible = true
        if (toolStrip && toolStrip.parent) {
            _clickCatcher = _clickCatcherComponent.createObject(toolStrip.parent)
        }
    }

    function hide() {
        if (_clickCatcher) {
            _clickCatcher.destroy()
            _clickCatcher = null
        }
        if (_parentButton) {
            _parentButton.checked = false
            _parentButton = null
        }
        visible = false
        _loader.sourceComponent = undefined
    }

    function _calcPosition() {
        var panelWidth = (_loader.item ? _loader.item.width : 0) + _margin * 2 + _arrowWidth
        var panelHeight = (_loader.item ? _loader.item.height : 0) + _margin * 2
        var top = 0
        var bottom = (parent && parent.parent) ? parent.parent.height - parent.y : panelHeight
        panelHeight = Math.min(panelHeight, bottom - top)
        var y = _edgePoint.y - panelHeight / 2 + radius
        y = Math.max(top, Math.min(y, bottom - panelHeight))
        x = _edgePoint.x + ScreenTools.defaultFontPixelWidth
        root.y = y
        width = panelWidth
        height = panelHeight
        _panel.arrowY = _edgePoint.y - y
        _panel.requestPaint()
    }

    onWidthChanged:  if (visible) _panel.requestPaint()
    onHeightChanged: if (visible) _panel.requestPaint()

    VntPalette { id: _vntPal }

    Component {
        id: _clickCatcherComponent
        MouseArea {
            anchors.fill:   parent
            z:              root.z - 1
            onClicked: {
                root.hide()
                root.clicked()
            }
        }
    }

    Canvas {
        id:             _panel
        anchors.fill:   parent

        property real arrowY: 0

        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var a = root._arrowWidth
            ctx.beginPath()
            ctx.moveTo(a, 0)
            ctx.lineTo(width, 0)
            ctx.lineTo(width, height)
            ctx.lineTo(a, height)
            ctx.lineTo(a, Math.min(height, arrowY + a))
            ctx.lineTo(0, arrowY)
            ctx.lineTo(a, Math.max(0, arrowY - a))
            ctx.closePath()
            ctx.fillStyle = _vntPal.windowShade
            ctx.fill()
        }
    }

    Loader {
        id:     _loader
        x:      root._arrowWidth + root._margin
        y:      root._margin
        onItemChanged: if (item) root._calcPosition()
    }
}
