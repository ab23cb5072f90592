import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A header with a title, a subtitle and a triangle that opens and closes the
// content column below it.
ColumnLayout {
    id:         root
    spacing:    5

    property real   headHeight:     60
    property real   fontPixelSize:  ScreenTools.defaultFontPixelHeight
    property bool   isOpen:         false
    property string title
    property string subTitle
    property alias  backGroundColor: _header.color
    property alias  titleColor:      _title.color
    property alias  expanderContent: _content

    VntPalette { id: _vntPal }

    Rectangle {
        id:                 _header
        Layout.fillWidth:   true
        height:             root.headHeight
        color:              "transparent"

        Canvas {
            id:                     _triangle
            width:                  root.headHeight * 3 / 5
            height:                 width
            x:                      5
            anchors.verticalCenter: parent.verticalCenter

            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                ctx.beginPath()
                if (root.isOpen) {
                    ctx.moveTo(0, width / 4)
                    ctx.lineTo(width, width / 4)
                    ctx.lineTo(width / 2, width * 3 / 4)
                } else {
                    ctx.moveTo(width / 4, 0)
                    ctx.lineTo(width * 3 / 4, width / 2)
                    ctx.lineTo(width / 4, width)
                }
                ctx.closePath()
                ctx.fillStyle = _vntPal.globalTheme === VntPalette.Light ? "black" : "white"
                ctx.strokeStyle = root.isOpen ? "black" : "#C3C3C3"
                ctx.fill()
                ctx.stroke()
            }
        }

        Text {
            id:                     _title
            x:                      root.headHeight * 2 / 3 + 5
            anchors.verticalCenter: parent.verticalCenter
            text:                   root.title
            textFormat:             Text.PlainText
            font.bold:              true
            font.pixelSize:         root.fontPixelSize
            font.family:            ScreenTools.normalFontFamily
            color:                  _vntPal.text
        }

        Text {
            anchors.left:           _title.right
            anchors.leftMargin:     root.fontPixelSize
            anchors.verticalCenter: parent.verticalCenter
            text:                   root.subTitle
            textFormat:             Text.PlainText
            font.pixelSize:         root.fontPixelSize * 0.85
            font.family:            ScreenTools.normalFontFamily
            color:                  _title.color
        }

        MouseArea {
            anchors.fill:   parent
            onClicked: {
                root.isOpen = !root.isOpen
                _triangle.requestPaint()
            }
        }
    }

    ColumnLayout {
        id:                 _content
        Layout.fillWidth:   true
        visible:            root.isOpen
    }
}
