import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// What every tool-bar indicator shares: a short text (with an optional
// caption above it) that tells the state at a glance, and a popup with the
// details that opens on a click. The details are rows of label and value, or
// a component of the indicator's own.
Item {
    id:             root
    implicitWidth:  compact ? compactWidth : fullWidth
    implicitHeight: ScreenTools.toolbarHeight
    visible:        shown

    // The vehicle shown: the active one.
    readonly property var vehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null

    // False hides the indicator (and its room in the tool bar).
    property bool   shown:      true
    property string caption:    ""
    property string text:       ""
    // "good", "warning", "critical" or anything else (plain text colour).
    property string level:      ""
    // On the tool bar's lost-link colour every level is drawn in the alert
    // text colour: a coloured text on red cannot be read.
    readonly property bool _communicationLost: vehicle !== null && vehicle.vehicleLinkManager !== null
                                               && vehicle.vehicleLinkManager.communicationLost
    property color  textColor:  _communicationLost ? _vntPal.alertText
                              : level === "good" ? _vntPal.colorGreen
                              : level === "warning" ? _vntPal.colorOrange
                              : level === "critical" ? _vntPal.colorRed : _vntPal.text
    property string popupTitle: caption
    // Pairs [label, value] shown in the popup.
    property var    detailRows: []
    // Replaces the rows when set.
    property Component detailComponent: null
    readonly property alias popup: _popup

    // In a tool bar short of width the text may break between two of its
    // words onto a second line under the caption (the bar is three lines
    // high), and the indicator needs only the wider of the two lines.
    // Nothing of the text goes.
    property bool compact: false
    // The widths the indicator needs with its text on one line and broken
    // between words; the tool bar chooses between them, so neither depends
    // on compact.
    readonly property real fullWidth:    Math.ceil(Math.max(_captionWidth, _textFont.advanceWidth(text))) + _padding
    readonly property real compactWidth: Math.ceil(Math.max(_captionWidth, _twoLineWidth(text))) + _padding

    readonly property real _padding:      ScreenTools.defaultFontPixelWidth
    readonly property real _captionWidth: caption !== "" ? _captionLabel.implicitWidth : 0

    // The narrowest width that holds words on at most two lines, broken
    // between two of them.
    function _twoLineWidth(words) {
        var parts = String(words).split(" ")
        var narrowest = _textFont.advanceWidth(String(words))
        for (var i = 1; i < parts.length; i++) {
            narrowest = Math.min(narrowest, Math.max(_textFont.advanceWidth(parts.slice(0, i).join(" ")),
                                                     _textFont.advanceWidth(parts.slice(i).join(" "))))
        }
        return narrowest
    }

    VntPalette { id: _vntPal }

    ColumnLayout {
        id:                 _column
        anchors.centerIn:   parent
        spacing:            0

        VntLabel {
            id:                 _captionLabel
            objectName:         "indicatorCaption"
            Layout.alignment:   Qt.AlignHCenter
            visible:            root.caption !== ""
            text:               root.caption
            font.pointSize:     ScreenTools.smallFontPointSize
        }
        VntLabel {
            id:                     _textLabel
            objectName:             "indicatorText"
            Layout.alignment:       Qt.AlignHCenter
            // A pixel to spare, so that rounding never breaks a word.
            Layout.preferredWidth:  root.compact ? Math.ceil(_twoLineWidth(root.text)) + 1 : -1
            horizontalAlignment:    Text.AlignHCenter
            wrapMode:               root.compact ? Text.WordWrap : Text.NoWrap
            maximumLineCount:       2
            text:                   root.text
            color:                  root.textColor
            font.bold:              true
        }
    }

    FontMetrics {
        id:     _textFont
        font:   _textLabel.font
    }

    MouseArea {
        anchors.fill:   parent
        onClicked:      _popup.opened ? _popup.close() : _popup.open()
    }

    Popup {
        id:         _popup
        objectName: "indicatorPopup"
        y:          root.height
        // Kept inside the window by the margins. Details taller than the
        // room below the tool bar are cut to it and scroll.
        margins:    ScreenTools.defaultFontPixelWidth / 2
        padding:    ScreenTools.defaultFontPixelWidth
        height:     _roomBelow > 0 ? Math.min(implicitHeight, _roomBelow) : implicitHeight

        // From under the indicator to the window's bottom margin; measured
        // as the popup opens, and again as the window's height changes.
        property real _roomBelow: 0
        onAboutToShow: {
            _roomBelow = Qt.binding(function() {
                return root.Window.height - root.mapToItem(null, 0, root.height).y - margins
            })
        }
        // The keyboard scrolls the details (Up, Down, Page Up, Page Down,
        // Home, End) and Escape closes them.
        focus:      true

        background: Rectangle {
            color:          _vntPal.window
            border.color:   _vntPal.text
            radius:         ScreenTools.defaultFontPixelWidth / 2
        }

        contentItem: Flickable {
            id:                 _detailScroll
            objectName:         "indicatorPopupScroll"
            implicitWidth:      _detailColumn.implicitWidth + _scrollBarRoom
            implicitHeight:     _detailColumn.implicitHeight
            contentWidth:       width
            contentHeight:      _detailColumn.implicitHeight
            clip:               true
            interactive:        _scrolls
            boundsBehavior:     Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            focus:              true

            // Whether the details are taller than the room they have. Not
            // read from the flickable's own height: the room for the scroll
            // bar widens the popup, which the window then places anew.
            readonly property bool _scrolls:        contentHeight > _popup._roomBelow - _popup.topPadding - _popup.bottomPadding + 0.5
            readonly property real _scrollBarRoom:  _scrolls ? ScreenTools.defaultFontPixelWidth * 1.5 : 0
            readonly property real _lastY:          Math.max(0, contentHeight - height)
            // A key moves the details by a row (a button's height), Page
            // Up and Page Down by what is in sight.
            readonly property real _keyStep:        ScreenTools.implicitButtonHeight + ScreenTools.defaultFontPixelHeight / 4

            function _scrollTo(y) {
                contentY = Math.max(0, Math.min(y, _lastY))
            }

            Keys.onUpPressed:   _scrollTo(contentY - _keyStep)
            Keys.onDownPressed: _scrollTo(contentY + _keyStep)
            Keys.onPressed: {
                if (event.key === Qt.Key_PageUp) {
                    _scrollTo(contentY - height)
                } else if (event.key === Qt.Key_PageDown) {
                    _scrollTo(contentY + height)
                } else if (event.key === Qt.Key_Home) {
                    _scrollTo(0)
                } else if (event.key === Qt.Key_End) {
                    _scrollTo(_lastY)
                } else {
                    return
                }
                event.accepted = true
            }

            ScrollBar.vertical: ScrollBar {
                policy: _detailScroll.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            ColumnLayout {
                id:         _detailColumn
                width:      _detailScroll.width - _detailScroll._scrollBarRoom
                spacing:    ScreenTools.defaultFontPixelHeight / 2

                VntLabel {
                    text:       root.popupTitle
                    font.bold:  true
                    visible:    text !== ""
                }

                GridLayout {
                    columns:        2
                    columnSpacing:  ScreenTools.defaultFontPixelWidth
                    visible:        root.detailComponent === null

                    Repeater {
                        model: root.detailComponent === null ? root.detailRows.length * 2 : 0
                        VntLabel {
                            objectName: index % 2 ? "detailValue" : "detailLabel"
                            text:       root.detailRows[Math.floor(index / 2)][index % 2]
                        }
                    }
                }

                Loader {
                    active:             root.detailComponent !== null && _popup.opened
                    sourceComponent:    root.detailComponent
                }
            }
        }
    }
}
