import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtQuick.Templates 2.15 as T

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The station's combo box. Colours come from the palette, or from the
// control's own colour properties while specifyColor is set. The popup is
// at least as wide as the box and as wide as its widest entry, and stays
// inside the window: an entry is never cut short, also when the box sits
// at the window's edge.
T.ComboBox {
    id:             control
    padding:        ScreenTools.comboBoxPadding
    spacing:        ScreenTools.defaultFontPixelWidth
    font.pointSize: ScreenTools.defaultFontPointSize
    font.family:    ScreenTools.normalFontFamily
    focusPolicy:    Qt.ClickFocus
    hoverEnabled:   !ScreenTools.isMobile

    implicitWidth:  Math.max(ScreenTools.implicitComboBoxWidth,
                             _label.implicitWidth + leftPadding + rightPadding + padding)
    implicitHeight: Math.max(ScreenTools.implicitComboBoxHeight,
                             Math.max(_label.implicitHeight, indicator ? indicator.implicitHeight : 0) + topPadding + bottomPadding)
    leftPadding:    padding + (!control.mirrored || !indicator || !indicator.visible ? 0 : indicator.width + spacing)
    rightPadding:   padding + (control.mirrored || !indicator || !indicator.visible ? 0 : indicator.width)

    // Accepted for callers that set it: the popup always fits its entries.
    property bool   sizeToContents:      false
    property bool   centeredLabel:       false
    property string alternateText:       ""
    property bool   specifyColor:        false
    property color  backgroundColor:     "#80000000"
    property color  buttonText:          "#ffffff"
    property color  buttonHighlight:     "#fff291"
    property color  buttonHighlightText: "#000000"
    // Accepted for callers that set them; they change nothing.
    property color  primaryButton:       "#8cb3be"
    property color  primaryButtonText:   "#000000"
    property bool   specifyWidthBool:    false
    property real   specifyWidth:        0
    property real   backGroudRadius:     0
    property alias  indicatorImageColor: _indicator.color
    property alias  contentItemWidth:    _label.width

    property real _popupWidth: width

    VntPalette { id: _vntPal; colorGroupEnabled: control.enabled }

    // Measures an entry as its delegate draws it.
    Text {
        id:         _textMetrics
        visible:    false
        font:       control.font
        textFormat: Text.PlainText
    }

    // The widest entry plus the entries' paddings, never narrower than the box.
    function _adjustSizeToContents() {
        var widest = 0
        for (var i = 0; i < count; i++) {
            _textMetrics.text = textAt(i)
            widest = Math.max(widest, _textMetrics.implicitWidth)
        }
        var entriesWidth = Math.ceil(widest + padding * 2)
        _popupWidth = Qt.binding(function() { return Math.max(control.width, entriesWidth) })
    }

    Component.onCompleted: _adjustSizeToContents()
    onModelChanged:        _adjustSizeToContents()
    onCountChanged:        _adjustSizeToContents()
    onFontChanged:         _adjustSizeToContents()

    delegate: ItemDelegate {
        width:          control._popupWidth
        leftPadding:    control.padding
        rightPadding:   control.padding
        height:         Math.round(_delegateText.contentHeight * 1.75)
        highlighted:    control.highlightedIndex === index
        hoverEnabled:   control.hoverEnabled

        readonly property bool _current: control.currentIndex === index

        contentItem: Text {
            id:                 _delegateText
            text:               control.textRole
                                ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole])
                                : modelData
            textFormat:         Text.PlainText
            font:               control.font
            verticalAlignment:  Text.AlignVCenter
            color:              _current ? (control.specifyColor ? control.buttonHighlightText : _vntPal.buttonHighlightText)
                                         : (control.specifyColor ? control.buttonText : _vntPal.buttonText)
        }

        background: Rectangle {
            color: _current ? (control.specifyColor ? control.buttonHighlight : _vntPal.buttonHighlight)
                            : (control.specifyColor ? control.backgroundColor : _vntPal.button)
        }
    }

    indicator: VntColoredImage {
        id:                 _indicator
        x:                  control.mirrored ? control.padding : control.width - width - control.padding
        y:                  control.topPadding + (control.availableHeight - height) / 2
        width:              ScreenTools.defaultFontPixelWidth
        height:             width
        source:             "/qmlimages/arrow-down.png"
        color:              _vntPal.text
    }

    contentItem: Item {
        implicitWidth:  _label.implicitWidth
        implicitHeight: _label.implicitHeight

        Text {
            id:                     _label
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            anchors.horizontalCenter: control.centeredLabel && parent ? parent.horizontalCenter : undefined
            text:                   control.alternateText === "" ? control.currentText : control.alternateText
            textFormat:             Text.PlainText
            font:                   control.font
            // Palette text on the palette's window, the control's own text
            // colour on its own background: each readable on its box.
            color:                  control.specifyColor ? control.buttonText : _vntPal.text
        }
    }

    background: Rectangle {
        implicitWidth:  ScreenTools.implicitComboBoxWidth
        implicitHeight: ScreenTools.implicitComboBoxHeight
        color:          control.specifyColor ? control.backgroundColor : _vntPal.window
        border.color:   control.specifyColor ? control.buttonText : _vntPal.text
        radius:         control.backGroudRadius
    }

    popup: T.Popup {
        objectName:     "comboBoxPopup"
        y:              control.height
        width:          control._popupWidth
        height:         Math.min(contentItem.implicitHeight, control.Window.height - topMargin - bottomMargin)
        topMargin:      6
        bottomMargin:   6
        leftMargin:     6
        rightMargin:    6

        contentItem: ListView {
            clip:           true
            implicitHeight: contentHeight
            model:          control.delegateModel
            currentIndex:   control.highlightedIndex
            highlightMoveDuration: 0

            Rectangle {
                z:              10
                width:          parent.width
                height:         parent.height
                color:          "transparent"
                border.color:   _vntPal.text
            }

            T.ScrollIndicator.vertical: ScrollIndicator { }
        }

        background: Rectangle {
            color: "grey"
        }
    }
}
