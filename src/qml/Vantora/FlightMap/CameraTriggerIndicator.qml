import QtQuick 2.15
import QtLocation 5.15

import Vantora.ScreenTools 1.0

// Where a camera took a picture: a camera drawing in a dark circle.
MapQuickItem {
    anchorPoint.x:  sourceItem.width / 2
    anchorPoint.y:  sourceItem.height / 2

    sourceItem: Item {
        width:  ScreenTools.defaultFontPixelHeight * 2
        height: width

        Rectangle {
            anchors.fill:   parent
            radius:         width / 2
            color:          "black"
            opacity:        0.4
        }

        Rectangle {
            id:                 _body
            anchors.centerIn:   parent
            width:              parent.width * 0.6
            height:             width * 0.6
            radius:             4
            color:              "white"

            Rectangle {
                anchors.horizontalCenter:   parent.horizontalCenter
                anchors.bottom:             parent.top
                width:                      parent.width * 0.5
                height:                     parent.height * 0.3
                radius:                     2
                color:                      "white"
            }

            Rectangle {
                anchors.centerIn:   parent
                width:              parent.height * 0.9
                height:             width
                radius:             width / 2
                color:              "transparent"
                border.color:       "black"
                border.width:       2
                opacity:            0.9
            }
        }
    }
}
