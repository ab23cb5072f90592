import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FlightMap 1.0

// The map visual of one simple plan item: its numbered badge at the item's
// coordinate and, while the item is selected in an editable plan, a handle
// that moves it. Items without a position of their own show nothing.
Item {
    id: root

    property var  map
    property var  missionItem
    property bool interactive:      false
    // The item the vehicle flies to now (fly view), drawn selected.
    property bool vehicleCurrent:   false
    // The layer hides this label: it would print over another one.
    property bool labelHidden:      false

    signal clicked(int sequenceNumber)

    readonly property bool _shown: missionItem !== null && missionItem !== undefined
                                   && missionItem.specifiesCoordinate && missionItem.coordinate.isValid

    property var _indicator: null
    property var _indicatorMap: null
    property var _dragHandle: null

    function _createMapItems() {
        if (!map || !missionItem || _indicator) {
            return
        }
        _indicatorMap = map
        _indicator = _indicatorComponent.createObject(map)
        map.addMapItem(_indicator)
    }

    function _updateDragHandle() {
        var wanted = interactive && missionItem !== null && missionItem !== undefined && _shown && missionItem.isCurrentItem && _indicator !== null
        if (wanted && !_dragHandle) {
            _dragHandle = _dragComponent.createObject(map, { "itemIndicator": _indicator, "itemCoordinate": missionItem.coordinate })
        } else if (!wanted && _dragHandle) {
            _dragHandle.destroy()
            _dragHandle = null
        }
    }

    onMapChanged:           { _createMapItems(); _updateDragHandle() }
    onMissionItemChanged:   { _createMapItems(); _updateDragHandle() }
    onInteractiveChanged:   _updateDragHandle()
    on_ShownChanged:        _updateDragHandle()
    Component.onCompleted:  { _createMapItems(); _updateDragHandle() }

    Component.onDestruction: {
        if (_dragHandle) {
            _dragHandle.destroy()
        }
        if (_indicator) {
            if (_indicatorMap) {
                _indicatorMap.removeMapItem(_indicator)
            }
            _indicator.destroy()
        }
    }

    Connections {
        target:                 root.missionItem
        ignoreUnknownSignals:   true
        function onIsCurrentItemChanged() { root._updateDragHandle() }
    }

    Component {
        id: _indicatorComponent

        MapQuickItem {
            objectName:     "missionItemIndicator_" + (root.missionItem ? root.missionItem.sequenceNumber : -1)
            coordinate:     root.missionItem ? root.missionItem.coordinate : QtPositioning.coordinate()
            visible:        root._shown && (!root.labelHidden || root.vehicleCurrent || root.missionItem.isCurrentItem)
            anchorPoint.x:  sourceItem.anchorPointX
            anchorPoint.y:  sourceItem.anchorPointY
            z:              Vantora.zOrderMapItems

            sourceItem: MissionItemIndexLabel {
                label:      root.missionItem ? root.missionItem.abbreviation : ""
                // The number the vehicle gives the item's own command.
                index:      root.missionItem ? root.missionItem.commandSequenceNumber : 0
                checked:    root.missionItem ? (root.missionItem.isCurrentItem || root.vehicleCurrent) : false
                // Ringed: the vehicle's item, told apart from the plan
                // editor's selected one.
                highlightSelected: root.vehicleCurrent
                child:      root.missionItem ? !root.missionItem.specifiesCoordinate : false
                onClicked:  root.clicked(root.missionItem.sequenceNumber)
            }
        }
    }

    Component {
        id: _dragComponent

        MissionItemIndicatorDrag {
            objectName:     "missionItemDrag_" + (root.missionItem ? root.missionItem.sequenceNumber : -1)
            mapControl:     root.map
            onItemCoordinateChanged: {
                if (root.missionItem && itemCoordinate && itemCoordinate.isValid) {
                    root.missionItem.coordinate = itemCoordinate
                }
            }
        }
    }
}
