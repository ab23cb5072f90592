import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controls 1.0

// The map visual of a takeoff item: the takeoff badge like any simple item,
// and the launch position ("L") where it is apart from the takeoff point.
SimpleItemMapVisual {
    id: root

    readonly property bool _launchShown: missionItem !== null && missionItem !== undefined
                                         && missionItem.launchCoordinate !== undefined
                                         && missionItem.launchCoordinate.isValid
                                         && !missionItem.launchTakeoffAtSameLocation

    property var _launchIndicator: null
    property var _launchIndicatorMap: null

    function _createLaunchIndicator() {
        if (map && !_launchIndicator) {
            _launchIndicatorMap = map
            _launchIndicator = _launchComponent.createObject(map)
            map.addMapItem(_launchIndicator)
        }
    }

    onMapChanged:           _createLaunchIndicator()
    Component.onCompleted:  _createLaunchIndicator()
    Component.onDestruction: {
        if (_launchIndicator) {
            if (_launchIndicatorMap) {
                _launchIndicatorMap.removeMapItem(_launchIndicator)
            }
            _launchIndicator.destroy()
        }
    }

    Component {
        id: _launchComponent

        MapQuickItem {
            objectName:     "launchIndicator"
            coordinate:     root._launchShown ? root.missionItem.launchCoordinate : QtPositioning.coordinate()
            visible:        root._launchShown
            anchorPoint.x:  sourceItem.anchorPointX
            anchorPoint.y:  sourceItem.anchorPointY
            z:              Vantora.zOrderMapItems

            sourceItem: MissionItemIndexLabel {
                label:      qsTr("Launch")
                index:      -1
                checked:    root.missionItem ? root.missionItem.isCurrentItem : false
                onClicked:  root.clicked(root.missionItem.sequenceNumber)
            }
        }
    }
}
