import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The gimbal panel of one camera or pod (a VntCameraControl): the gimbal
// buttons and pad, the pod's option lists (yaw mode, thermal colours), the
// RC channels that steer it, zoom, focus, tracking, target detection,
// laser, the on-screen display and the pod's reboot. Rows show only what
// the camera offers.
ColumnLayout {
    id:         root
    spacing:    ScreenTools.defaultFontPixelHeight / 4

    property var camera:        null
    // The vehicle's camera manager: the RC mapping, the speed and auto focus.
    property var cameraManager: null

    readonly property real _rate: cameraManager ? 40 * cameraManager.cameraSpeed : 20
    readonly property var  _channels: {
        if (camera && camera.rcChannelModel.length > 0) {
            return camera.rcChannelModel
        }
        var list = [qsTr("No mapping")]
        for (var i = 1; i <= 16; i++) {
            list.push(qsTr("channel %1").arg(i))
        }
        return list
    }

    component PanelButton: VntButton {
        heightFactor:       0.25
        pointSize:          ScreenTools.smallFontPointSize
        Layout.fillWidth:   true
    }
    component PanelLabel: VntLabel {
        font.pointSize:     ScreenTools.smallFontPointSize
    }
    // One RC channel mapping of the manager: the list index is the channel
    // number; a reversed mapping (negative) keeps its sign.
    component ChannelRow: RowLayout {
        id:                 _row
        property string label:    ""
        property string mapping:  ""
        property var    manager:  null
        property var    channels: []
        Layout.fillWidth:   true
        VntLabel {
            text:                   _row.label
            font.pointSize:         ScreenTools.smallFontPointSize
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 9
        }
        VntComboBox {
            objectName:         "rcMap_" + _row.mapping
            Layout.fillWidth:   true
            model:              _row.channels
            currentIndex:       _row.manager ? Math.min(Math.abs(_row.manager[_row.mapping]), 16) : 0
            onActivated: {
                var old = _row.manager[_row.mapping]
                _row.manager[_row.mapping] = old < 0 ? -index : index
            }
        }
    }

    // Gimbal: pad (held: moves; released: stops), up, centre, down.
    RowLayout {
        Layout.fillWidth: true
        GimbalMoveWidget {
            id:                     _pad
            objectName:             "gimbalPanelPad"
            visible:                root.camera !== null && (root.camera.hasGimbalPitch || root.camera.hasGimbalYaw)
            Layout.preferredWidth:  ScreenTools.defaultFontPixelHeight * 6
            Layout.preferredHeight: Layout.preferredWidth
            property real pitch: 0
            property real yaw:   0
            function move(p, y) { pitch = p; yaw = y; root.camera.setGimbalMotion(p, y) }
            onTopPressed:       move(root._rate, 0)
            onBottomPressed:    move(-root._rate, 0)
            onLeftPressed:      move(0, root._rate)
            onRightPressed:     move(0, -root._rate)
            onButtonReleased:   { pitch = 0; yaw = 0; root.camera.setGimbalMotion(0, 0) }
            onCenterClicked:    root.camera.setGimbalCenter()
            Timer {
                interval:       250
                repeat:         true
                running:        _pad.pitch !== 0 || _pad.yaw !== 0
                onTriggered:    root.camera.setGimbalMotion(_pad.pitch, _pad.yaw)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            PanelButton {
                objectName: "gimbalUpButton"
                visible:    root.camera !== null && root.camera.hasGimbalUp
                text:       qsTr("Up")
                onClicked:  root.camera.setGimbalUp()
            }
            PanelButton {
                objectName: "gimbalCenterButton"
                visible:    root.camera !== null && root.camera.hasGimbalCenter
                text:       qsTr("Center")
                onClicked:  root.camera.setGimbalCenter()
            }
            PanelButton {
                objectName: "gimbalDownButton"
                visible:    root.camera !== null && root.camera.hasGimbalDown
                text:       qsTr("Down")
                onClicked:  root.camera.setGimbalDown()
            }
        }
    }

    // The pod's option lists.
    RowLayout {
        visible:            root.camera !== null && root.camera.yawModeModel.length > 0
        Layout.fillWidth:   true
        PanelLabel { text: qsTr("Yaw mode") }
        VntComboBox {
            objectName:         "gimbalYawModeCombo"
            Layout.fillWidth:   true
            model:              root.camera ? root.camera.yawModeModel : []
            onActivated:        root.camera.setYawMode(index)
        }
    }
    RowLayout {
        visible:            root.camera !== null && root.camera.iRColorModel.length > 0
        Layout.fillWidth:   true
        PanelLabel { text: qsTr("IR colours") }
        VntComboBox {
            objectName:         "gimbalIrColorCombo"
            Layout.fillWidth:   true
            model:              root.camera ? root.camera.iRColorModel : []
            onActivated:        root.camera.setIrColor(index)
        }
    }

    // Zoom and focus: held buttons zoom or focus until released.
    RowLayout {
        visible:            root.camera !== null && root.camera.hasZoom
        Layout.fillWidth:   true
        PanelButton {
            objectName: "gimbalZoomOutButton"
            text:       qsTr("Zoom -")
            onPressed:  root.camera.startZoom(-1)
            onReleased: root.camera.stopZoom()
            onCanceled: root.camera.stopZoom()
        }
        PanelLabel {
            objectName: "gimbalZoomLevel"
            text:       root.camera && root.camera.zoomLevel > 0 ? qsTr("x%1").arg(root.camera.zoomLevel.toFixed(1)) : "-"
        }
        PanelButton {
            objectName: "gimbalZoomInButton"
            text:       qsTr("Zoom +")
            onPressed:  root.camera.startZoom(1)
            onReleased: root.camera.stopZoom()
            onCanceled: root.camera.stopZoom()
        }
    }
    RowLayout {
        visible:            root.camera !== null && root.camera.hasFocus
        Layout.fillWidth:   true
        PanelButton {
            objectName: "gimbalFocusNearButton"
            text:       qsTr("Focus -")
            onPressed:  root.camera.setDecreaseFocus()
            onReleased: root.camera.setStopFocus()
            onCanceled: root.camera.setStopFocus()
        }
        PanelButton {
            objectName: "gimbalAutoFocusButton"
            text:       qsTr("Auto")
            onClicked:  root.cameraManager._setAutoFocus()
        }
        PanelButton {
            objectName: "gimbalFocusFarButton"
            text:       qsTr("Focus +")
            onPressed:  root.camera.setIncreaseFocus()
            onReleased: root.camera.setStopFocus()
            onCanceled: root.camera.setStopFocus()
        }
    }

    // Tracking, detection, laser and the on-screen display.
    GridLayout {
        columns:            2
        Layout.fillWidth:   true
        PanelButton {
            objectName: "gimbalTrackButton"
            visible:    root.camera !== null && root.camera.hasAutoTrack
            text:       root.camera && root.camera.autoTrack ? qsTr("Stop tracking") : qsTr("Track centre")
            onClicked:  root.camera.setAutoTrackCmd(root.camera.autoTrack ? 0 : 1)
        }
        PanelButton {
            objectName: "gimbalDetectionButton"
            visible:    root.camera !== null && root.camera.hasTargetDetection
            text:       root.camera && root.camera.autoTargetDetection ? qsTr("Stop detection") : qsTr("Detect targets")
            onClicked: {
                var on = !root.camera.autoTargetDetection
                root.camera.setTargetDetectionCmd(on ? 1 : 0)
                root.camera.autoTargetDetection = on
            }
        }
        PanelButton {
            objectName: "gimbalLaserButton"
            visible:    root.camera !== null && root.camera.hasLaser
            property bool on: false
            text:       on ? qsTr("Laser off") : qsTr("Laser on")
            onClicked:  { on = !on; root.camera.setLaserMotion(on ? 1 : 0) }
        }
        PanelButton {
            objectName: "gimbalOsdButton"
            visible:    root.camera !== null && root.camera.hasOSD
            text:       root.camera && root.camera.osdEnable ? qsTr("OSD off") : qsTr("OSD on")
            onClicked:  root.camera.setOsdCmd(root.camera.osdEnable ? 0 : 1)
        }
    }
    PanelLabel {
        objectName: "gimbalLaserDistance"
        visible:    root.camera !== null && root.camera.hasLaser && root.camera.laserDistance > 0
        text:       root.camera ? qsTr("Laser range: %1 m").arg(root.camera.laserDistance.toFixed(1)) : ""
    }

    // RC channels that steer the gimbal, and the speed of the sticks and pad.
    VntCheckBox {
        id:                 _rcExpander
        objectName:         "gimbalRcExpander"
        visible:            root.cameraManager !== null
        text:               qsTr("RC mapping")
    }
    ColumnLayout {
        visible:            _rcExpander.visible && _rcExpander.checked
        Layout.fillWidth:   true
        ChannelRow { label: qsTr("Pitch"); mapping: "gimbalPitchRcMapChan"; manager: root.cameraManager; channels: root._channels }
        ChannelRow { label: qsTr("Yaw"); mapping: "gimbalYawRcMapChan"; manager: root.cameraManager; channels: root._channels }
        ChannelRow { label: qsTr("Zoom"); mapping: "gimbalZoomRcMapChan"; manager: root.cameraManager; channels: root._channels }
        ChannelRow { label: qsTr("Center"); mapping: "gimbalCenterRcMapChan"; manager: root.cameraManager; channels: root._channels }
        ChannelRow { label: qsTr("Photo"); mapping: "gimbalPhotoRcMapChan"; manager: root.cameraManager; channels: root._channels }
        ChannelRow { label: qsTr("Video"); mapping: "gimbalVideoStartRcMapChan"; manager: root.cameraManager; channels: root._channels }
        RowLayout {
            Layout.fillWidth: true
            PanelLabel { text: qsTr("Speed"); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 9 }
            Slider {
                objectName:         "gimbalSpeedSlider"
                Layout.fillWidth:   true
                from:               0.1
                to:                 1
                value:              root.cameraManager ? root.cameraManager.cameraSpeed : 0.5
                onMoved:            root.cameraManager.cameraSpeed = value
            }
        }
    }

    // The SIYI pod restarts on request.
    PanelButton {
        id:         _rebootButton
        objectName: "gimbalRebootButton"
        visible:    root.camera !== null && root.camera.modelName === "A8MINI"
        property bool confirming: false
        text:       confirming ? qsTr("Confirm pod reboot") : qsTr("Reboot pod")
        onClicked: {
            if (confirming) {
                root.camera.rebootPod()
            }
            confirming = !confirming
        }
    }
    onCameraChanged: _rebootButton.confirming = false
}
