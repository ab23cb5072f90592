import QtQuick 2.15

import Vantora 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The live video over the fly view: the main stream in a panel at the lower
// left (double click: the whole view and back), the side stream (the thermal
// channel of gimbal cameras) as an inset in the panel's upper right corner.
// Pictures come from the application's frame providers ("ffmpegFrameProvider",
// "ffmpegFrameProvider2"); each picture shows only while its stream decodes.
// VntVideoItem draws them under the OpenGL and the software scene graph, at
// the video manager's aspect ratio (the camera's, or the video settings').
// Over the main picture lie the grid lines and the crosshair the video
// settings ask for; they follow those settings at once.
Item {
    id: videoPanel

    // The area the panel may fill when enlarged.
    property bool enlarged: false

    readonly property var  _videoManager: Vantora.videoManager ? Vantora.videoManager : null
    readonly property bool mainDecoding:  _videoManager !== null && _videoManager.decoding
    readonly property bool sideDecoding:  _videoManager !== null && _videoManager.decodingSideVideo
    readonly property var  _mainProvider: typeof ffmpegFrameProvider  !== "undefined" ? ffmpegFrameProvider  : null
    readonly property var  _sideProvider: typeof ffmpegFrameProvider2 !== "undefined" ? ffmpegFrameProvider2 : null
    readonly property var  _videoSettings: Vantora.settingsManager ? Vantora.settingsManager.videoSettings : null

    visible: mainDecoding || sideDecoding

    Rectangle {
        anchors.fill:   parent
        color:          "black"
        border.color:   _vntPal.text
        border.width:   videoPanel.enlarged ? 0 : 1
    }

    VntVideoItem {
        id:             _mainVideo
        objectName:     "mainVideoOutput"
        anchors.fill:   parent
        anchors.margins: 1
        source:         videoPanel._mainProvider
        aspectRatio:    videoPanel._videoManager ? videoPanel._videoManager.aspectRatio : 0
        fillMode:       VntVideoItem.PreserveAspectFit
        visible:        videoPanel.mainDecoding
    }

    VntVideoItem {
        id:             _sideVideo
        objectName:     "sideVideoOutput"
        anchors.top:    parent.top
        anchors.right:  parent.right
        anchors.margins: ScreenTools.defaultFontPixelWidth / 2
        width:          parent.width / 3
        height:         parent.height / 3
        source:         videoPanel._sideProvider
        // The thermal stream's ratio when the camera reports one, else the picture's own.
        aspectRatio:    videoPanel._videoManager && videoPanel._videoManager.hasThermal ? videoPanel._videoManager.thermalAspectRatio : 0
        fillMode:       VntVideoItem.PreserveAspectFit
        visible:        videoPanel.sideDecoding
    }

    // Over both pictures: the thermal picture, blended or full, covers the
    // main one and is aimed with the same marks.
    VideoOverlay {
        objectName:     "videoOverlay"
        x:              _mainVideo.x + _mainVideo.contentRect.x
        y:              _mainVideo.y + _mainVideo.contentRect.y
        width:          _mainVideo.contentRect.width
        height:         _mainVideo.contentRect.height
        visible:        _mainVideo.visible && _mainVideo.contentRect.width > 0 && _mainVideo.contentRect.height > 0
                        && (showGrid || showCrosshair)
        // "Show" is 0 and "Hide" 1 in the stored setting.
        showGrid:       !!videoPanel._videoSettings && Number(videoPanel._videoSettings.gridLines.rawValue) === 0
        showCrosshair:  !!videoPanel._videoSettings && videoPanel._videoSettings.crosshairs.rawValue === true
    }

    MouseArea {
        anchors.fill:   parent
        onDoubleClicked: videoPanel.enlarged = !videoPanel.enlarged
    }

    VntPalette { id: _vntPal }
}
