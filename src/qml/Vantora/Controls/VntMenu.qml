import QtQuick 2.15
import QtQuick.Controls 2.15

// A menu of the station, as wide as its widest entry so that no entry is cut.
Menu {
    id: control

    width: {
        var widest = 0
        var padding = 0
        for (var i = 0; i < count; i++) {
            var item = itemAt(i)
            if (item) {
                widest = Math.max(widest, item.implicitWidth)
                padding = Math.max(padding, item.padding)
            }
        }
        return Math.max(widest + padding * 2, 200)
    }
}
