import QtQuick 2.15

import Vantora.Controls     1.0
import Vantora.Palette      1.0
import Vantora.ScreenTools  1.0

// The terrain profile of one of the vendor's missions: the ground along the
// flight path and the path itself, heights above mean sea level.
Rectangle {
    id:     _root
    color:  _vntPal.window

    // The mission drawn (null while there is none).
    property var mission: null

    readonly property real _margin:     ScreenTools.defaultFontPixelWidth / 2
    readonly property real _axisWidth:  ScreenTools.defaultFontPixelWidth * 8

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    VntLabel {
        anchors.left:       parent.left
        anchors.top:        _profileArea.top
        width:              _axisWidth
        font.pointSize:     ScreenTools.smallFontPointSize
        text:               Math.round(_profile.maxAMSLAlt) + " m"
    }

    VntLabel {
        anchors.left:       parent.left
        anchors.bottom:     _profileArea.bottom
        width:              _axisWidth
        font.pointSize:     ScreenTools.smallFontPointSize
        text:               Math.round(_profile.minAMSLAlt) + " m"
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

        MorvikTerrainProfile {
            id:             _profile
            height:         _profileArea.height
            visibleWidth:   _profileArea.width
            mission:        _root.mission
        }
    }
}
