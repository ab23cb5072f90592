import QtQuick 2.15

// The scroll indicator of a flickable parent, along one axis. It shows only
// while the content is larger than the view, fully during a movement, and
// fades out after a movement or a size change.
Rectangle {
    id:         indicator
    color:      "grey"
    z:          10
    opacity:    0
    visible:    _flickAxis && _contentSize > _viewSize

    property bool vertical: true

    readonly property real _viewSize:    vertical ? parent.height : parent.width
    readonly property real _contentSize: vertical ? parent.contentHeight : parent.contentWidth
    readonly property real _contentPos:  vertical ? parent.contentY : parent.contentX
    readonly property bool _flickAxis:   vertical
                                         ? (parent.flickableDirection === Flickable.VerticalFlick || parent.flickableDirection === Flickable.HorizontalAndVerticalFlick
                                            || (parent.flickableDirection === Flickable.AutoFlickDirection && parent.contentHeight !== parent.height))
                                         : (parent.flickableDirection === Flickable.HorizontalFlick || parent.flickableDirection === Flickable.HorizontalAndVerticalFlick
                                            || (parent.flickableDirection === Flickable.AutoFlickDirection && parent.contentWidth !== parent.width))

    readonly property real _position: _contentSize > 0 ? _viewSize * _contentPos / _contentSize : 0
    readonly property real _length:   _contentSize > 0 ? _viewSize * _viewSize / _contentSize : 0

    x:      vertical ? parent.width - width : _position
    y:      vertical ? _position : parent.height - height
    width:  vertical ? 4 : _length
    height: vertical ? _length : 2

    // A hidden indicator does not fade: its animation would draw frames of
    // the window for nothing while the content fits (a view whose content
    // size follows telemetry changes it several times a second).
    function _fade() {
        if (visible) {
            _fadeAnimation.restart()
        } else {
            _fadeAnimation.stop()
            opacity = 0
        }
    }

    Connections {
        target: indicator.parent
        function onMovementStarted()      { _fadeAnimation.stop(); indicator.opacity = 1 }
        function onMovementEnded()        { indicator._fade() }
        function onContentHeightChanged() { indicator._fade() }
        function onContentWidthChanged()  { indicator._fade() }
        function onHeightChanged()        { indicator._fade() }
        function onWidthChanged()         { indicator._fade() }
    }

    onVisibleChanged: _fade()

    NumberAnimation {
        id:         _fadeAnimation
        target:     indicator
        property:   "opacity"
        from:       1
        to:         0
        duration:   2000
        easing.type: Easing.InQuint
    }
}
