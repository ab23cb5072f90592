import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

import "InstrumentText.js" as InstrumentText

// The compass of the instrument panels: the compass ring with the vehicle's
// heading as a three-digit text across its lower half.
Item {
    id:     root
    width:  size
    height: size

    property var  vehicle: null
    property real size:    ScreenTools.defaultFontPixelHeight * 10

    readonly property string headingText: InstrumentText.headingText(vehicle ? vehicle.heading.value : undefined)

    CompassRing {
        anchors.fill:   parent
        size:           root.size
        vehicle:        root.vehicle
    }

    Rectangle {
        anchors.horizontalCenter:   parent.horizontalCenter
        anchors.bottom:             parent.bottom
        anchors.bottomMargin:       root.size * 0.2
        width:                      _headingLabel.contentWidth * 1.5
        height:                     _headingLabel.contentHeight * 1.1
        radius:                     height / 4
        color:                      Qt.rgba(0, 0, 0, 0.6)

        VntLabel {
            id:                 _headingLabel
            objectName:         "headingText"
            anchors.centerIn:   parent
            text:               root.headingText
            color:              "white"
        }
    }
}
