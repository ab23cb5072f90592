import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtQuick.Templates 2.15 as T

import Vantora 1.0
import Vantora.ScreenTools 1.0

// The vendor's combo box: bold blue text, a white rounded drop list placed
// below, above or inside the main window wherever it fits, and an optional
// number offset added to every shown value (channel numbers from 1, say).
T.ComboBox {
    id:             control
    padding:        10
    font.bold:      true
    font.pointSize: ScreenTools.defaultFontPointSize
    font.family:    ScreenTools.normalFontFamily

    property color  _borderColor:        "#1ca2fb"
    property color  _currentTextColor:   "#1ca2fb"
    property string _numberOffset:       "undefined"
    property real   _specifyWidth:       0
    property real   _specifyHeight:      0
    property bool   _popupAlignRight:    false
    property color  _indicatorColor:     "white"
    property color  _dropBackGroundColor: "white"
    property bool   _itemsAlignLeft:     false

    property real _widestEntry: 0

    implicitWidth:  _specifyWidth > 0 ? _specifyWidth
                                      : _label.implicitWidth * 1.5 + _indicator.width + leftPadding + rightPadding
    implicitHeight: _specifyHeight > 0 ? _specifyHeight : _label.implicitHeight * 2

    // The value as shown: with an offset, a number plus the offset, or a text
    // with the offset appended.
    function _shown(value) {
        if (_numberOffset === "undefined") {
            return value
        }
        var offset = Number(_numberOffset)
        if (typeof value === "number") {
            return value + offset
        }
        var number = Number(value)
        if (value !== "" && !isNaN(number)) {
            return number + offset
        }
        return String(value) + _numberOffset
    }

    function _entryValue(index) {
        var value = Array.isArray(model) ? model[index] : textAt(index)
        if (textRole && value !== undefined && value !== null && typeof value === "object") {
            value = value[textRole]
        }
        return value
    }

    // Places the drop list before it opens: below the box when it fits,
    // else above it, else limited to the main window's height.
    function getY() {
        var window = control.Window.window
        var windowHeight = window ? window.height : 0
        var listHeight = _list.contentHeight + popup.topPadding + popup.bottomPadding
        var top = control.mapToItem(null, 0, 0).y
        var below = control.height + 1
        if (listHeight < windowHeight - (top + below)) {
            popup.height = listHeight
            return below
        }
        if (listHeight < top) {
            popup.height = listHeight
            return -listHeight - 1
        }
        popup.height = Math.min(listHeight, windowHeight)
        return Math.max(-top, Math.min(below, windowHeight - top - popup.height))
    }

    TextMetrics {
        id:     _metrics
        font:   control.font
    }

    Component.onCompleted: {
        var widest = 0
        for (var i = 0; i < count; i++) {
            _metrics.text = String(_shown(_entryValue(i)))
            widest = Math.max(widest, _metrics.width)
        }
        _widestEntry = widest + padding * 2
    }

    delegate: ItemDelegate {
        width:  Math.max(control.width, control._widestEntry)
        height: control.height

        contentItem: Text {
            text:                   String(control._shown(control._entryValue(index)))
            textFormat:             Text.PlainText
            font:                   control.font
            color:                  control.currentIndex === index ? "#1ca2fb" : "black"
            horizontalAlignment:    control._itemsAlignLeft ? Text.AlignLeft : Text.AlignHCenter
            verticalAlignment:      Text.AlignVCenter
        }
        background: Item { }
    }

    indicator: VntColoredImage {
        id:         _indicator
        x:          control.width - width - control.rightPadding
        y:          (control.height - height) / 2
        width:      ScreenTools.defaultFontPixelHeight
        height:     width
        source:     "qrc:/res/resources/forWard2.svg"
        color:      control._indicatorColor
        rotation:   90
    }

    contentItem: Text {
        id:                 _label
        objectName:         "shownText"
        leftPadding:        0
        rightPadding:       _indicator.width
        text:               String(control._shown(control.displayText))
        textFormat:         Text.PlainText
        font:               control.font
        color:              control._currentTextColor
        verticalAlignment:  Text.AlignVCenter
    }

    background: Rectangle {
        color:          "transparent"
        border.color:   control._borderColor
        radius:         height / 2
    }

    popup: T.Popup {
        objectName:     "morvikComboBoxPopup"
        x:              control._popupAlignRight ? control.width - width : 0
        y:              control.getY()
        z:              Vantora.zOrderMapItems + 100
        width:          Math.max(control.width, control._widestEntry)
        padding:        0
        topMargin:      6
        bottomMargin:   6

        onAboutToShow: y = control.getY()

        contentItem: ListView {
            id:             _list
            clip:           true
            implicitHeight: contentHeight
            model:          control.delegateModel
            currentIndex:   control.highlightedIndex
        }

        background: Rectangle {
            color:          control._dropBackGroundColor
            radius:         15
            border.color:   "black"
            border.width:   1
        }
    }
}
