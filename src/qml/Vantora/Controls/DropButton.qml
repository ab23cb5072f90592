import QtQuick 2.15

import QtQuick.Window 2.15

import Vantora 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A round button that opens a drop-down beside it, with an arrow pointing at
// the button. The drop-down stays inside the viewport; a click outside it
// closes it.
Item {
    id:     root
    z:      Vantora.zOrderWidgets
    width:  radius * 2
    height: radius * 2

    readonly property int dropLeft:  1
    readonly property int dropRight: 2
    readonly property int dropUp:    3
    readonly property int dropDown:  4

    property real radius:           ScreenTools.isMobile ? ScreenTools.defaultFontPixelHeight * 1.75 : ScreenTools.defaultFontPixelHeight * 1.25
    property int  dropDirection:    dropDown
    property real viewportMargins:  0
    property real topMargin:        parent && root.Window.window ? parent.height - root.Window.window.height : 0
    property var  exclusiveGroup:   null

    property alias buttonImage:         _button.buttonImage
    property alias rotateImage:         _button.rotateImage
    property alias dropDownComponent:   _dropDownLoader.sourceComponent
    property alias lightBorders:        _button.lightBorders
    property alias checked:             _button.checked

    signal clicked()

    readonly property real _dropMargin:   ScreenTools.defaultFontPixelWidth / 2
    readonly property real _dropCorner:   ScreenTools.defaultFontPixelWidth / 2
    readonly property real _arrowBase:    radius
    readonly property real _arrowHeight:  radius * 0.666
    readonly property bool _vertical:     dropDirection === dropUp || dropDirection === dropDown

    onExclusiveGroupChanged: {
        if (exclusiveGroup) {
            exclusiveGroup.bindCheckable(root)
        }
    }

    function hideDropDown() {
        _button.checked = false
    }

    // Places the drop-down frame and its arrow for the current direction.
    function _calcPositions() {
        var contentWidth = _dropDownLoader.item ? _dropDownLoader.item.width : 0
        var contentHeight = _dropDownLoader.item ? _dropDownLoader.item.height : 0
        var frameWidth = contentWidth + _dropMargin * 2 + (_vertical ? 0 : _arrowHeight)
        var frameHeight = contentHeight + _dropMargin * 2 + (_vertical ? _arrowHeight : 0)
        var parentWidth = parent ? parent.width : 0
        var parentHeight = parent ? parent.height : 0
        var x, y

        if (_vertical) {
            x = (width - frameWidth) / 2
            y = dropDirection === dropUp ? -frameHeight - _dropMargin : height + _dropMargin
            var leftLimit = -root.x + viewportMargins
            var rightLimit = parentWidth - 2 * viewportMargins - root.x
            x = Math.max(leftLimit, Math.min(x, rightLimit - frameWidth))
        } else {
            y = (height - frameHeight) / 2
            x = dropDirection === dropLeft ? -frameWidth - _dropMargin : width + _dropMargin
            var topLimit = -root.y + viewportMargins + topMargin
            var bottomLimit = parentHeight - 2 * viewportMargins - root.y
            y = Math.max(topLimit, Math.min(y, bottomLimit - frameHeight))
        }
        _dropDown.x = x
        _dropDown.y = y
        _dropDown.width = frameWidth
        _dropDown.height = frameHeight

        // The arrow points at the button's centre from the edge facing it.
        var centerX = width / 2 - x
        var centerY = height / 2 - y
        switch (dropDirection) {
        case dropDown:
            _dropDown.arrowPoints = [ centerX - _arrowBase / 2, _arrowHeight, centerX, 0, centerX + _arrowBase / 2, _arrowHeight ]
            _dropDownLoader.x = _dropMargin
            _dropDownLoader.y = _dropMargin + _arrowHeight
            break
        case dropUp:
            _dropDown.arrowPoints = [ centerX - _arrowBase / 2, frameHeight - _arrowHeight, centerX, frameHeight, centerX + _arrowBase / 2, frameHeight - _arrowHeight ]
            _dropDownLoader.x = _dropMargin
            _dropDownLoader.y = _dropMargin
            break
        case dropRight:
            _dropDown.arrowPoints = [ _arrowHeight, centerY - _arrowBase / 2, 0, centerY, _arrowHeight, centerY + _arrowBase / 2 ]
            _dropDownLoader.x = _dropMargin + _arrowHeight
            _dropDownLoader.y = _dropMargin
            break
        default:
            _dropDown.arrowPoints = [ frameWidth - _arrowHeight, centerY - _arrowBase / 2, frameWidth, centerY, frameWidth - _arrowHeight, centerY + _arrowBase / 2 ]
            _dropDownLoader.x = _dropMargin
            _dropDownLoader.y = _dropMargin
            break
        }
        _dropDown.requestPaint()
    }

    VntPalette { id: _vntPal }

    // Catches clicks outside the drop-down while it shows.
    MouseArea {
        objectName: "dropDownClickCatcher"
        x:          -root.x + root.viewportMargins
        y:          -root.y + root.viewportMargins
        width:      (root.parent ? root.parent.width : 0) - root.viewportMargins * 2
        height:     (root.parent ? root.parent.height : 0) - root.viewportMargins * 2
        visible:    _button.checked
        onClicked: {
            _button.checked = false
            root.clicked()
        }
    }

    RoundButton {
        id:             _button
        radius:         root.radius
        onClicked: {
            root._calcPositions()
            root.clicked()
        }
    }

    Canvas {
        id:         _dropDown
        objectName: "dropDownFrame"
        visible:    _button.checked

        property var arrowPoints: [ 0, 0, 0, 0, 0, 0 ]

        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var inset = root._vertical ? 0 : root._arrowHeight
            var left = root.dropDirection === root.dropRight ? root._arrowHeight : 0
            var top = root.dropDirection === root.dropDown ? root._arrowHeight : 0
            var w = width - (root._vertical ? 0 : root._arrowHeight)
            var h = height - (root._vertical ? root._arrowHeight : 0)
            var r = root._dropCorner
            ctx.beginPath()
            ctx.moveTo(left + r, top)
            ctx.arcTo(left + w, top, left + w, top + h, r)
            ctx.arcTo(left + w, top + h, left, top + h, r)
            ctx.arcTo(left, top + h, left, top, r)
            ctx.arcTo(left, top, left + w, top, r)
            ctx.closePath()
            ctx.moveTo(arrowPoints[0], arrowPoints[1])
            ctx.lineTo(arrowPoints[2], arrowPoints[3])
            ctx.lineTo(arrowPoints[4], arrowPoints[5])
            ctx.closePath()
            ctx.fillStyle = _vntPal.windowShade
            ctx.fill()
        }

        Loader {
            id: _dropDownLoader
        }
    }
}
