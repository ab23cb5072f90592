import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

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
        // Kept inside the window by the margins.
        margins:    ScreenTools.defaultFontPixelWidth / 2
        padding:    ScreenTools.defaultFontPixelWidth

        background: Rectangle {
            color:          _vntPal.window
            border.color:   _vntPal.text
            radius:         ScreenTools.defaultFontPixelWidth / 2
        }

        contentItem: ColumnLayout {
            spacing: ScreenTools.defaultFontPixelHeight / 2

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
