import QtQuick 2.15

import Vantora.ScreenTools 1.0

// One orientation of a sensor calibration: the picture of the vehicle in a
// border that shows the state, with the state's text over it.
Rectangle {
    id:             root
    color:          "transparent"
    border.width:   5
    border.color:   calInProgress ? "yellow" : (calValid ? "green" : "red")

    property bool   calValid:          false
    property bool   calInProgress:     false
    property string calInProgressText: qsTr("Hold Still")
    property alias  imageSource:       _image.source

    Image {
        id:                 _image
        anchors.fill:       parent
        anchors.margins:    root.border.width
        fillMode:           Image.PreserveAspectFit
        smooth:             true
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom:         parent.bottom
        anchors.bottomMargin:   root.border.width
        text:                   root.calInProgress ? root.calInProgressText : (root.calValid ? qsTr("Completed") : qsTr("Incomplete"))
        textFormat:             Text.PlainText
        color:                  "white"
        font.bold:              true
        font.family:            ScreenTools.demiboldFontFamily
        font.pointSize:         ScreenTools.mediumFontPointSize * 1.2
    }
}
