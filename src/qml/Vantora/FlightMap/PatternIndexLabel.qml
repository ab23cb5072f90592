import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controls 1.0

// The one index label of a pattern (survey, corridor or structure scan) on
// the map, at the point where the vehicle enters it: a pattern flies many
// points but is a single item of the plan. Clicking it selects the pattern.
MapQuickItem {
    id: root

    property var missionItem: null

    signal clicked(int sequenceNumber)

    objectName:     "patternIndexLabel"
    coordinate:     missionItem ? missionItem.coordinate : QtPositioning.coordinate()
    visible:        !!missionItem && coordinate.isValid
    anchorPoint.x:  sourceItem.anchorPointX
    anchorPoint.y:  sourceItem.anchorPointY
    z:              Vantora.zOrderMapItems

    sourceItem: MissionItemIndexLabel {
        label:      root.missionItem ? root.missionItem.abbreviation : ""
        index:      root.missionItem ? root.missionItem.sequenceNumber : 0
        checked:    root.missionItem ? root.missionItem.isCurrentItem : false
        onClicked:  root.clicked(root.missionItem.sequenceNumber)
    }
}
