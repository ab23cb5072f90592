import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

import "InstrumentText.js" as InstrumentText

// The length of a mission leg, written on the leg where its arrow sits.
MapQuickItem {
    id: root

    property color  arrowColor:     "white"
    property var    fromCoord:      QtPositioning.coordinate()
    property var    toCoord:        QtPositioning.coordinate()
    property int    arrowPosition:  1

    readonly property bool  _valid:    fromCoord && toCoord && fromCoord.isValid && toCoord.isValid
    readonly property real  distance:  _valid ? fromCoord.distanceTo(toCoord) : 0

    anchorPoint.x:  sourceItem.width / 2
    anchorPoint.y:  sourceItem.height / 2
    visible:        _valid
    coordinate:     _valid ? fromCoord.atDistanceAndAzimuth((distance / 4) * arrowPosition, fromCoord.azimuthTo(toCoord))
                           : QtPositioning.coordinate()

    sourceItem: VntLabel {
        objectName:     "legDistance"
        text:           InstrumentText.legDistanceText(root.distance)
        color:          "yellow"
        font.bold:      true
        font.pointSize: ScreenTools.defaultFontPointSize
    }
}
