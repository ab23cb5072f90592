import QtQuick 2.15

import Vantora.ScreenTools 1.0

// A progress bar from 0 to 1, with the percentage when showValue is set.
Item {
    id:             root
    implicitHeight: ScreenTools.defaultFontPixelHeight
    implicitWidth:  ScreenTools.defaultFontPixelWidth * 20

    property real value:     0
    property bool showValue: false

    Rectangle {
        height:     parent.height
        width:      root.width * Math.max(0, Math.min(1, root.value))
        color:      "#41e144"
        Behavior on width { NumberAnimation { duration: 100 } }
    }

    VntLabel {
        anchors.centerIn:   parent
        visible:            root.showValue
        text:               (root.value * 100).toFixed(0) + "%"
    }
}
