import QtQuick 2.15
import QtQuick.Controls 2.15

import Vantora.ScreenTools 1.0

// The vendor's raised button: a bordered frame around a coloured face with a
// sheen, an image and a text. Pressing shrinks the frame.
Item {
    id:             root
    implicitWidth:  _text.implicitWidth * 1.5
    implicitHeight: _text.implicitHeight * 2

    property color  _backgroundColor:   "#80cb30"
    property bool   _showText:          true
    property bool   _showImage:         false
    property string _imageUrl:          "qrc:/res/gear-black.svg"
    property bool   _hightLight:        false
    property color  _hightLightColor:   "#52b4e3"

    property alias _text:           _text.text
    property alias _color:          _text.color
    property alias _font:           _text.font
    property alias button:          _button
    property alias _imageOpacity:   _image.opacity

    signal clickedSignal()
    signal pressedSignal()
    signal releasedSignal()

    Rectangle {
        id:                 _frame
        anchors.centerIn:   parent
        width:              root.width
        height:             root.height
        radius:             height / 5
        color:              "white"
        border.color:       "black"
        border.width:       3

        Rectangle {
            id:                     _face
            anchors.fill:           parent
            anchors.leftMargin:     3
            anchors.rightMargin:    3
            anchors.topMargin:      5
            anchors.bottomMargin:   2
            radius:                 _frame.radius
            color:                  root._hightLight ? root._hightLightColor : root._backgroundColor

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y:          5
                width:      parent.width * 0.9
                height:     parent.height / 2
                radius:     parent.height / 4
                color:      "#effafc"
                opacity:    0.5
            }
        }

        Row {
            anchors.centerIn:   parent
            spacing:            ScreenTools.defaultFontPixelWidth / 2

            Image {
                id:                     _image
                visible:                root._showImage
                source:                 root._showImage ? root._imageUrl : ""
                height:                 _text.height
                width:                  height
                sourceSize.height:      height
                fillMode:               Image.PreserveAspectFit
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id:                     _text
                visible:                root._showText
                textFormat:             Text.PlainText
                font.pointSize:         ScreenTools.defaultFontPointSize
                font.family:            ScreenTools.normalFontFamily
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Button {
        id:             _button
        anchors.fill:   parent
        opacity:        0
        onPressed: {
            _frame.width = root.width * 0.8
            _frame.height = root.height * 0.8
            root.pressedSignal()
        }
        onReleased: {
            _frame.width = Qt.binding(function() { return root.width })
            _frame.height = Qt.binding(function() { return root.height })
            root.releasedSignal()
        }
        onCanceled: {
            _frame.width = Qt.binding(function() { return root.width })
            _frame.height = Qt.binding(function() { return root.height })
        }
        onClicked: root.clickedSignal()
    }
}
