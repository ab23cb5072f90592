import QtQuick 2.15

import Vantora.Controls     1.0
import Vantora.Palette      1.0
import Vantora.ScreenTools  1.0

// The terrain profile of the plan being edited: heights above mean sea level
// along the route. The profile spans visibleWidth for the whole mission and
// scrolls when it is wider; the altitude axis shows the range it drew.
Rectangle {
    id:     _root
    color:  _vntPal.window

    // The plan's mission controller (null while there is none).
    property var missionController: null

    readonly property real _margin:     ScreenTools.defaultFontPixelWidth / 2
    readonly property real _axisWidth:  ScreenTools.defaultFontPixelWidth * 8

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    VntLabel {
        id:                 _maxLabel
        anchors.left:       parent.left
        anchors.top:        _profileArea.top
        width:              _axisWidth
        font.pointSize:     ScreenTools.smallFontPointSize
        text:               isNaN(_profile.maxAMSLAlt) ? "" : Math.round(_profile.maxAMSLAlt) + " m"
    }

    VntLabel {
        anchors.left:       parent.left
        anchors.bottom:     _profileArea.bottom
        width:              _axisWidth
        font.pointSize:     ScreenTools.smallFontPointSize
        text:               isNaN(_profile.minAMSLAlt) ? "" : Math.round(_profile.minAMSLAlt) + " m"
    }

    VntFlickable {
        id:                 _profileArea
        anchors.margins:    _margin
        anchors.left:       parent.left
        anchors.leftMargin: _axisWidth
        anchors.right:      parent.right
        anchors.top:        parent.top
        anchors.bottom:     parent.bottom
        clip:               true
        contentWidth:       _profile.width
        contentHeight:      height

        TerrainProfile {
            id:                 _profile
            height:             _profileArea.height
            visibleWidth:       _profileArea.width
            missionController:  _root.missionController
        }
    }
}
