import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The vertical tool strip of the fly and plan views: one button per action
// of its model (ToolStripAction), checked buttons exclusive.
Rectangle {
    id:             root
    radius:         ScreenTools.defaultFontPixelWidth / 2
    color:          _vntPal.toolbarBackground
    width:          Math.max(_column.width, _idealWidth) + _margin * 2
    height:         Math.min(maxHeight, _column.height + _margin * 2)

    property real  maxHeight:   parent ? parent.height : 0
    property alias model:       _repeater.model
    property alias title:       _titleLabel.text

    signal dropped(int index)

    readonly property real _margin:     ScreenTools.defaultFontPixelWidth * 0.4
    readonly property real _idealWidth: ScreenTools.isMobile ? ScreenTools.minTouchPixels : ScreenTools.defaultFontPixelWidth * 8

    // Toggles a checkable button, then clicks it. The title is the column's
    // first child, so button n is child n + 1.
    function simulateClick(buttonIndex) {
        var button = _column.children[buttonIndex]
        if (!button || button.toolStripAction === undefined) {
            return
        }
        if (button.checkable) {
            button.checked = !button.checked
        }
        button.clicked()
    }

    VntPalette { id: _vntPal }

    ButtonGroup { id: _buttonGroup; exclusive: true }

    VntFlickable {
        anchors.fill:       parent
        anchors.margins:    root._margin
        contentHeight:      _column.height
        flickableDirection: Flickable.VerticalFlick

        Column {
            id:         _column
            width:      Math.max(implicitWidth, root._idealWidth)
            spacing:    ScreenTools.defaultFontPixelWidth / 4

            VntLabel {
                id:                     _titleLabel
                anchors.horizontalCenter: parent.horizontalCenter
                font.pointSize:         ScreenTools.smallFontPointSize
                visible:                text !== ""
            }

            Repeater {
                id: _repeater

                Button {
                    id:             _stripButton
                    width:          _column.width
                    height:         width
                    visible:        modelData.visible
                    enabled:        modelData.enabled
                    checkable:      modelData.checkable || modelData.dropPanelComponent !== null
                    checked:        modelData.checked
                    text:           modelData.text
                    font.pointSize: ScreenTools.smallFontPointSize
                    font.family:    ScreenTools.normalFontFamily
                    ButtonGroup.group: checkable ? _buttonGroup : null

                    readonly property var toolStripAction: modelData

                    onCheckedChanged: modelData.checked = checked
                    onClicked: {
                        if (modelData.dropPanelComponent !== null && checked) {
                            root.dropped(index)
                        }
                        modelData.triggered(_stripButton)
                    }

                    background: Rectangle {
                        color: _stripButton.checked || _stripButton.pressed ? _vntPal.buttonHighlight
                             : (_stripButton.hovered ? _vntPal.toolStripHoverColor : "transparent")
                        radius: ScreenTools.defaultFontPixelWidth / 2
                    }

                    contentItem: Column {
                        spacing: 2
                        VntColoredImage {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width:              _stripButton.width * 0.5
                            height:             width
                            sourceSize.height:  height
                            source:             modelData.showAlternateIcon ? modelData.alternateIconSource : modelData.iconSource
                            visible:            source != ""
                            color:              _stripButton.checked ? _vntPal.buttonHighlightText : _vntPal.toolStripFGColor
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text:               _stripButton.text
                            textFormat:         Text.PlainText
                            font:               _stripButton.font
                            color:              _stripButton.checked ? _vntPal.buttonHighlightText : _vntPal.toolStripFGColor
                        }
                    }
                }
            }
        }
    }
}
