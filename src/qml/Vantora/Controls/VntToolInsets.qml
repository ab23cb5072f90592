import QtQuick 2.15

// The insets a tool overlay keeps clear at the centre and the ends of each
// edge of a view. Any change emits insetsChanged().
QtObject {
    id: root

    property real leftEdgeCenterInset:   0
    property real leftEdgeTopInset:      0
    property real leftEdgeBottomInset:   0
    property real rightEdgeCenterInset:  0
    property real rightEdgeTopInset:     0
    property real rightEdgeBottomInset:  0
    property real topEdgeCenterInset:    0
    property real topEdgeLeftInset:      0
    property real topEdgeRightInset:     0
    property real bottomEdgeCenterInset: 0
    property real bottomEdgeLeftInset:   0
    property real bottomEdgeRightInset:  0

    signal insetsChanged()

    onLeftEdgeCenterInsetChanged:   insetsChanged()
    onLeftEdgeTopInsetChanged:      insetsChanged()
    onLeftEdgeBottomInsetChanged:   insetsChanged()
    onRightEdgeCenterInsetChanged:  insetsChanged()
    onRightEdgeTopInsetChanged:     insetsChanged()
    onRightEdgeBottomInsetChanged:  insetsChanged()
    onTopEdgeCenterInsetChanged:    insetsChanged()
    onTopEdgeLeftInsetChanged:      insetsChanged()
    onTopEdgeRightInsetChanged:     insetsChanged()
    onBottomEdgeCenterInsetChanged: insetsChanged()
    onBottomEdgeLeftInsetChanged:   insetsChanged()
    onBottomEdgeRightInsetChanged:  insetsChanged()
}
