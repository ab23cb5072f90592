import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The operator's controls over the live video panel of the fly view: record
// and stop (with the running time), snapshot, swap with the map and full
// screen go to the video manager; zoom steps, the gimbal pad, track point
// and the thermal overlay go to the vehicle's current camera and show only
// when it has them. Laid over the video panel (anchors.fill it); the panel
// itself draws the pictures.
Item {
    id: root

    // The video panel the controls sit on (its enlarged flag is the swap).
    property Item videoPanel: null
    // The active vehicle's current camera or pod (a VntCameraControl), or null.
    property var  camera:     null
    // Room kept free at the left of the bar (the map's small panel while swapped).
    property real leftInset: 0
    // Degrees per second the pad asks for, before the pod's own clamping.
    property real gimbalRate: 20

    readonly property var  _videoManager: Vantora.videoManager ? Vantora.videoManager : null
    readonly property bool recording:     _videoManager !== null && _videoManager.recording
    readonly property bool fullScreen:    _videoManager !== null && _videoManager.fullScreen
    readonly property bool swapped:       videoPanel !== null && videoPanel.enlarged
    // Track point mode: the next click on the picture starts tracking there.
    property bool trackPicking: false

    // Running time of the recording, from the moment the receiver reported it.
    property double _recordStart: 0
    property int    _recordSeconds: 0
    readonly property string recordTimeText: {
        var s = _recordSeconds
        function two(n) { return n < 10 ? "0" + n : "" + n }
        return two(Math.floor(s / 3600)) + ":" + two(Math.floor(s / 60) % 60) + ":" + two(s % 60)
    }
    onRecordingChanged: {
        _recordStart = recording ? Date.now() : 0
        _recordSeconds = 0
    }
    Timer {
        interval:   250
        repeat:     true
        running:    root.recording
        onTriggered: root._recordSeconds = Math.floor((Date.now() - root._recordStart) / 1000)
    }

    function toggleRecording() {
        if (!_videoManager) {
            return
        }
        if (recording) {
            _videoManager.stopRecording()
        } else {
            _videoManager.startRecording()
        }
    }

    function snapshot() {
        if (_videoManager) {
            _videoManager.grabImage()
        }
    }

    function toggleFullScreen() {
        if (_videoManager) {
            _videoManager.fullScreen = !_videoManager.fullScreen
        }
    }

    function swap() {
        if (videoPanel) {
            videoPanel.enlarged = !videoPanel.enlarged
        }
    }

    // The picture's size in its own pixels: the camera's resolution when it
    // reports one, else 1280 x 720.
    readonly property size _pictureSize: {
        if (camera && camera.resolution && camera.resolution.width > 0 && camera.resolution.height > 0) {
            return camera.resolution
        }
        return Qt.size(1280, 720)
    }

    // A click at (x, y) of this item as the camera's track point: INYYO pods
    // take one byte per axis (0 to 255), the others picture pixels.
    function trackAt(x, y) {
        if (!camera || width <= 0 || height <= 0) {
            return
        }
        var fx = Math.max(0, Math.min(1, x / width))
        var fy = Math.max(0, Math.min(1, y / height))
        if (camera.modelName === "INYYO") {
            camera.setAutoTrackCmd(Math.round(fx * 255), Math.round(fy * 255))
        } else {
            camera.setAutoTrackCmd(Math.round(fx * (_pictureSize.width - 1)), Math.round(fy * (_pictureSize.height - 1)))
        }
    }

    readonly property bool _hasGimbal: camera !== null && (camera.hasGimbalPitch || camera.hasGimbalYaw)
    readonly property bool _hasZoom:   camera !== null && camera.hasZoom
    readonly property bool _hasTrack:  camera !== null && camera.hasAutoTrack
    readonly property bool _hasThermal: camera !== null && camera.hasThermal

    // While the pad is held its rates go out every 250 ms; releasing stops.
    property real _pitchRate: 0
    property real _yawRate:   0
    function _move(pitch, yaw) {
        _pitchRate = pitch
        _yawRate = yaw
        if (camera) {
            camera.setGimbalMotion(pitch, yaw)
        }
    }
    function _stopMotion() {
        _pitchRate = 0
        _yawRate = 0
        if (camera) {
            camera.setGimbalMotion(0, 0)
        }
    }
    Timer {
        interval:   250
        repeat:     true
        running:    root.camera !== null && (root._pitchRate !== 0 || root._yawRate !== 0)
        onTriggered: root.camera.setGimbalMotion(root._pitchRate, root._yawRate)
    }

    // Track point: the picture takes the click while picking.
    MouseArea {
        objectName:     "videoTrackArea"
        anchors.fill:   parent
        enabled:        root.trackPicking
        visible:        enabled
        cursorShape:    Qt.CrossCursor
        onClicked: {
            root.trackPicking = false
            root.trackAt(mouse.x, mouse.y)
        }
    }

    component BarButton: Rectangle {
        id:             _button
        property string text:       ""
        property bool   checked:    false
        property color  textColor:  "white"
        signal clicked()
        signal pressed()
        signal released()
        implicitWidth:  Math.max(_label.implicitWidth + ScreenTools.defaultFontPixelWidth, height)
        implicitHeight: ScreenTools.defaultFontPixelHeight * 1.6
        radius:         ScreenTools.defaultFontPixelWidth / 3
        color:          _area.pressed || checked ? "#c0e0e0e0" : "#a0202020"
        border.color:   "#80ffffff"
        Text {
            id:                 _label
            anchors.centerIn:   parent
            text:               _button.text
            color:              _area.pressed || _button.checked ? "black" : _button.textColor
            font.pointSize:     ScreenTools.smallFontPointSize
            font.bold:          true
        }
        MouseArea {
            id:             _area
            anchors.fill:   parent
            onClicked:      _button.clicked()
            onPressed:      _button.pressed()
            onReleased:     _button.released()
        }
    }

    // The bar along the bottom of the picture.
    Flow {
        id:                 _bar
        objectName:         "videoControlBar"
        anchors.left:       parent.left
        anchors.right:      parent.right
        anchors.bottom:     parent.bottom
        anchors.margins:    ScreenTools.defaultFontPixelWidth / 2
        anchors.leftMargin: root.leftInset + ScreenTools.defaultFontPixelWidth / 2
        spacing:            ScreenTools.defaultFontPixelWidth / 2
        layoutDirection:    Qt.LeftToRight

        BarButton {
            objectName: "videoRecordButton"
            text:       root.recording ? qsTr("Stop %1").arg(root.recordTimeText) : qsTr("Record")
            textColor:  root.recording ? "#ff6060" : "white"
            onClicked:  root.toggleRecording()
        }
        BarButton {
            objectName: "videoSnapshotButton"
            text:       qsTr("Snapshot")
            onClicked:  root.snapshot()
        }
        BarButton {
            objectName: "videoZoomOutButton"
            visible:    root._hasZoom
            text:       qsTr("Zoom -")
            onClicked:  root.camera.stepZoom(-1)
        }
        BarButton {
            objectName: "videoZoomInButton"
            visible:    root._hasZoom
            text:       qsTr("Zoom +")
            onClicked:  root.camera.stepZoom(1)
        }
        BarButton {
            objectName: "videoTrackButton"
            visible:    root._hasTrack
            text:       root.camera && root.camera.autoTrack ? qsTr("Stop track") : qsTr("Track")
            checked:    root.trackPicking
            onClicked: {
                if (root.camera.autoTrack) {
                    root.trackPicking = false
                    root.camera.setAutoTrackCmd(0)
                } else {
                    root.trackPicking = !root.trackPicking
                }
            }
        }
        BarButton {
            objectName: "videoThermalButton"
            visible:    root._hasThermal
            text:       [qsTr("IR off"), qsTr("IR blend"), qsTr("IR full"), qsTr("IR PiP")][root.camera ? Math.max(0, Math.min(3, root.camera.thermalMode)) : 0]
            // Off, blend, full, picture in picture, off again.
            onClicked:  root.camera.thermalMode = (root.camera.thermalMode + 1) % 4
        }
        BarButton {
            objectName: "videoSwapButton"
            visible:    !root.fullScreen
            text:       qsTr("Swap")
            checked:    root.swapped
            onClicked:  root.swap()
        }
        BarButton {
            objectName: "videoFullScreenButton"
            text:       root.fullScreen ? qsTr("Exit full screen") : qsTr("Full screen")
            checked:    root.fullScreen
            onClicked:  root.toggleFullScreen()
        }
    }

    // Thermal overlay opacity, for the blend view.
    Slider {
        objectName:             "videoThermalOpacity"
        visible:                root._hasThermal && root.camera.thermalMode === 1
        anchors.right:          parent.right
        anchors.top:            parent.top
        anchors.margins:        ScreenTools.defaultFontPixelWidth / 2
        width:                  Math.min(parent.width / 3, ScreenTools.defaultFontPixelWidth * 20)
        from:                   0
        to:                     100
        value:                  root.camera ? root.camera.thermalOpacity : 0
        onMoved:                root.camera.thermalOpacity = value
    }

    // Gimbal pad at the right, above the bar.
    GimbalMoveWidget {
        id:                     _pad
        objectName:             "videoGimbalPad"
        visible:                root._hasGimbal
        anchors.right:          parent.right
        anchors.bottom:         _bar.top
        anchors.margins:        ScreenTools.defaultFontPixelWidth / 2
        // Between the top of the picture and the bar.
        width:                  Math.max(0, Math.min(ScreenTools.defaultFontPixelHeight * 6,
                                                     parent.height - _bar.height - 3 * anchors.margins))
        height:                 width
        onTopPressed:           root._move(root.gimbalRate, 0)
        onBottomPressed:        root._move(-root.gimbalRate, 0)
        onLeftPressed:          root._move(0, root.gimbalRate)
        onRightPressed:         root._move(0, -root.gimbalRate)
        onButtonReleased:       root._stopMotion()
        onCenterClicked:        root.camera.setGimbalCenter()
    }

    // The tracking box the camera reports, over the picture.
    Rectangle {
        objectName:     "videoTrackingBox"
        readonly property bool _valid: root.camera !== null && root.camera.autoTrack
                                       && root.camera.targetXmax > root.camera.targetXmin
                                       && root.camera.targetYmax > root.camera.targetYmin
        visible:        _valid
        color:          "transparent"
        border.color:   "#40ff40"
        border.width:   2
        x:              _valid ? root.camera.targetXmin / root._pictureSize.width * root.width : 0
        y:              _valid ? root.camera.targetYmin / root._pictureSize.height * root.height : 0
        width:          _valid ? (root.camera.targetXmax - root.camera.targetXmin) / root._pictureSize.width * root.width : 0
        height:         _valid ? (root.camera.targetYmax - root.camera.targetYmin) / root._pictureSize.height * root.height : 0
    }

}
