import QtQuick 2.15
import QtQuick.Window 2.15

// Keeps the field with the keyboard focus in sight in a scroll area: a field
// that takes the focus (Tab, a click) inside content is scrolled wholly into
// view, so that nothing is typed into a field out of sight. A row that marks
// itself with `revealedWhole: true` (a latitude's label, fields and Apply)
// comes into view as a whole while one of its fields has the focus.
Item {
    id: root

    // The scroll area, and the item in it whose fields count.
    property Flickable flickable
    property Item      content

    // A field in content took the focus and was scrolled into view.
    signal focusRevealed(Item setting)

    // Scrolls the area so that item lies wholly in view, moving it as
    // little as that takes (the top of an item taller than the view).
    function reveal(item) {
        if (!item || !item.visible || !flickable) {
            return
        }
        var area = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height)
        var y = flickable.contentY
        if (area.y + area.height > y + flickable.height) {
            y = area.y + area.height - flickable.height
        }
        if (area.y < y) {
            y = area.y
        }
        flickable.contentY = Math.max(0, Math.min(y, flickable.contentHeight - flickable.height))
    }

    // What to keep in view when item has the keyboard focus: the whole row
    // it belongs to, else the item itself. Null for an item outside content.
    function settingOf(item) {
        var whole = null
        for (var up = item; up; up = up.parent) {
            if (up === content) {
                return whole ? whole : item
            }
            if (whole === null && up.revealedWhole === true) {
                whole = up
            }
        }
        return null
    }

    readonly property Item _focusItem: Window.activeFocusItem
    on_FocusItemChanged: {
        var setting = content ? settingOf(_focusItem) : null
        if (setting) {
            focusRevealed(setting)
            reveal(setting)
        }
    }
}
