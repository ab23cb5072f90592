import QtQuick 2.15

import Vantora.Palette 1.0

// A list view that stops at its bounds, with scroll indicators.
ListView {
    id:             root
    boundsBehavior: Flickable.StopAtBounds

    property color indicatorColor: _vntPal.text

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    Component.onCompleted: {
        var vertical = Qt.createComponent("VntFlickableVerticalIndicator.qml")
        vertical.createObject(root)
        var horizontal = Qt.createComponent("VntFlickableHorizontalIndicator.qml")
        horizontal.createObject(root)
    }
}
