import QtQuick 2.15

import Vantora.Palette 1.0

// A clipped flickable that stops at its bounds, with scroll indicators.
Flickable {
    id:                 root
    boundsBehavior:     Flickable.StopAtBounds
    clip:               true

    property color indicatorColor: _vntPal.text

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    Component.onCompleted: {
        var vertical = Qt.createComponent("VntFlickableVerticalIndicator.qml")
        vertical.createObject(root)
        var horizontal = Qt.createComponent("VntFlickableHorizontalIndicator.qml")
        horizontal.createObject(root)
    }
}
