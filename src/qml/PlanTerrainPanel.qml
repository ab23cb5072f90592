import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The terrain profile of the plan being edited, in a panel of its own: the
// ground (green) and the flight (orange) along the route. Legs still without
// terrain heights are drawn along the bottom edge, and the panel says that it
// waits for them, since offline they may never come.
Rectangle {
    id:         root
    radius:     ScreenTools.defaultFontPixelWidth / 2
    color:      _vntPal.window

    // The plan's mission controller.
    property var missionController: null

    // The number of legs whose terrain heights have not arrived.
    readonly property int legsWaitingForTerrain: _legsWaiting

    property int _legsWaiting: 0
    // Of those, the legs whose query failed: no elevation data to be had.
    property int _legsFailed: 0

    VntPalette { id: _vntPal }

    function _waiting(segments) {
        var waiting = 0
        if (!segments) {
            return waiting
        }
        for (var i = 0; i < segments.count; i++) {
            var segment = segments.get(i)
            if (segment && segment.amslTerrainHeights.length === 0) {
                waiting++
                if (segment.terrainQueryFailed) {
                    _failedCount++
                }
            }
        }
        return waiting
    }

    property int _failedCount: 0

    // A failed query is retried when its leg changes; the count follows.
    Timer {
        interval:       2000
        repeat:         true
        running:        root.visible && root._legsWaiting > 0
        onTriggered:    root._countLegsWaiting()
    }

    // The legs of the simple items, and those inside patterns.
    function _countLegsWaiting() {
        _failedCount = 0
        if (!missionController) {
            _legsWaiting = 0
            _legsFailed = 0
            return
        }
        var waiting = _waiting(missionController.simpleFlightPathSegments)
        var items = missionController.visualItems
        for (var i = 0; items && i < items.count; i++) {
            var item = items.get(i)
            if (item && item.isSimpleItem === false && item.flightPathSegments !== undefined) {
                waiting += _waiting(item.flightPathSegments)
            }
        }
        _legsWaiting = waiting
        _legsFailed = _failedCount
    }

    onMissionControllerChanged: _countLegsWaiting()
    Component.onCompleted:      _countLegsWaiting()

    // The profile's own repaint signal: legs added, moved or given heights.
    Connections {
        target: root.missionController
        function onRecalcTerrainProfile() { root._countLegsWaiting() }
        function onVisualItemsChanged()   { root._countLegsWaiting() }
    }
    Connections {
        target: root.missionController ? root.missionController.simpleFlightPathSegments : null
        function onCountChanged() { root._countLegsWaiting() }
    }

    TerrainStatus {
        objectName:         "planTerrainStatus"
        anchors.fill:       parent
        anchors.margins:    root.radius
        color:              "transparent"
        missionController:  root.missionController
    }

    VntLabel {
        objectName:                 "terrainWaitingLabel"
        anchors.top:                parent.top
        anchors.topMargin:          root.radius
        anchors.horizontalCenter:   parent.horizontalCenter
        font.pointSize:             ScreenTools.smallFontPointSize
        text:                       root._legsWaiting > 0 && root._legsFailed === root._legsWaiting
                                    ? qsTr("No terrain data available") : qsTr("Waiting for terrain data")
        visible:                    root._legsWaiting > 0
    }
}
