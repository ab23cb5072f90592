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
    // little as that takes (the top of an item taller than the view); then
    // every scroll area the area lies in, so that the item is in sight when
    // the area is taller than the part of it that its host shows.
    function reveal(item) {
        if (!item || !item.visible || !flickable) {
            return
        }
        for (var area = flickable; area; area = area.parent) {
            if (area.contentItem !== undefined && area.contentY !== undefined && area.flickableDirection !== undefined) {
                _revealIn(area, item)
            }
        }
    }

    function _revealIn(area, item) {
        var rect = item.mapToItem(area.contentItem, 0, 0, item.width, item.height)
        var y = area.contentY
        if (rect.y + rect.height > y + area.height) {
            y = rect.y + rect.height - area.height
        }
        if (rect.y < y) {
            y = rect.y
        }
        area.contentY = Math.max(0, Math.min(y, area.contentHeight - area.height))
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
