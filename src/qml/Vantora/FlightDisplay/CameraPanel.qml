import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The photo-and-video panel of one camera or pod (a VntCameraControl): its
// modes, photo and video capture, storage, video streams, thermal view, and
// the reset of its settings and the format of its card. Rows show only
// what the camera offers.
ColumnLayout {
    id:         root
    spacing:    ScreenTools.defaultFontPixelHeight / 4

    // The camera shown; null shows nothing.
    property var camera: null

    readonly property bool _pod:        camera !== null && camera.streamModeModel.length > 0
    readonly property bool _recording:  camera !== null && camera.videoStatus === 1
    readonly property bool _intervalShooting: camera !== null && (camera.photoStatus === 2 || camera.photoStatus === 3)

    component PanelButton: VntButton {
        heightFactor:       0.25
        pointSize:          ScreenTools.smallFontPointSize
        Layout.fillWidth:   true
    }
    component PanelLabel: VntLabel {
        font.pointSize:     ScreenTools.smallFontPointSize
    }

    // Modes: photo or video; visible or thermal picture (MAVLink cameras),
    // or the pod's picture modes.
    RowLayout {
        visible:            root.camera !== null && root.camera.hasModes
        Layout.fillWidth:   true
        PanelButton {
            objectName: "cameraPhotoModeButton"
            text:       qsTr("Photo")
            checkable:  false
            checked:    root.camera !== null && root.camera.cameraMode === 0
            onClicked:  root.camera.cameraMode = 0
        }
        PanelButton {
            objectName: "cameraVideoModeButton"
            text:       qsTr("Video")
            checked:    root.camera !== null && root.camera.cameraMode === 1
            onClicked:  root.camera.cameraMode = 1
        }
    }
    PanelButton {
        objectName: "cameraVisibleThermalButton"
        visible:    root.camera !== null && root.camera.hasThermal && !root._pod
        text:       root.camera !== null && root.camera.cameraMode === 4 ? qsTr("Thermal (switch to visible)")
                                                                         : qsTr("Visible (switch to thermal)")
        onClicked:  root.camera.setVideoMode()
    }
    RowLayout {
        visible:            root._pod
        Layout.fillWidth:   true
        PanelLabel { text: qsTr("Picture") }
        VntComboBox {
            objectName:         "cameraStreamModeCombo"
            Layout.fillWidth:   true
            model:              root.camera ? root.camera.streamModeModel : []
            onActivated:        root.camera.setVideoMode(index)
        }
    }

    // Capture.
    RowLayout {
        Layout.fillWidth: true
        PanelButton {
            objectName: "cameraTakePhotoButton"
            visible:    root.camera !== null && (root.camera.capturesPhotos || root._pod)
            text:       root._intervalShooting ? qsTr("Stop photos") : qsTr("Take photo")
            onClicked: {
                if (root._intervalShooting) {
                    root.camera.stopTakePhoto()
                } else {
                    root.camera.takePhoto()
                }
            }
        }
        PanelButton {
            objectName: "cameraRecordButton"
            visible:    root.camera !== null && (root.camera.capturesVideo || root._pod)
            text:       root._recording ? qsTr("Stop %1").arg(root.camera.recordTimeStr) : qsTr("Record")
            onClicked: {
                if (root._recording) {
                    root.camera.stopVideo()
                } else {
                    root.camera.startVideo()
                }
            }
        }
    }
    PanelLabel {
        objectName: "cameraImageCount"
        visible:    root.camera !== null && root.camera.imageCount > 0
        text:       root.camera ? qsTr("Photos taken: %1").arg(root.camera.imageCount) : ""
    }
    RowLayout {
        visible:            root.camera !== null && root.camera.capturesPhotos && !root._pod
        Layout.fillWidth:   true
        VntCheckBox {
            objectName: "cameraTimeLapseCheck"
            text:       qsTr("Time lapse")
            checked:    root.camera !== null && root.camera.photoMode === 1
            onClicked:  root.camera.photoMode = checked ? 1 : 0
        }
        PanelLabel { text: qsTr("every"); visible: _lapseField.visible }
        VntTextField {
            id:                     _lapseField
            objectName:             "cameraLapseField"
            visible:                root.camera !== null && root.camera.photoMode === 1
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 6
            text:                   root.camera ? root.camera.photoLapse : ""
            validator:              DoubleValidator { bottom: 0.1; top: 3600 }
            onEditingFinished:      root.camera.photoLapse = parseFloat(text)
        }
        PanelLabel { text: qsTr("s"); visible: _lapseField.visible }
    }

    // Storage and battery.
    PanelLabel {
        objectName: "cameraStorage"
        visible:    root.camera !== null && root.camera.storageStatus !== 3
        text: {
            if (!root.camera) {
                return ""
            }
            switch (root.camera.storageStatus) {
            case 0: return qsTr("No storage card")
            case 1: return qsTr("Storage card not formatted")
            default:
                return qsTr("Free: %1").arg(root.camera.storageFreeStr)
                        + (root.camera.batteryRemainingStr !== "" ? qsTr("   Battery: %1").arg(root.camera.batteryRemainingStr) : "")
            }
        }
    }

    // Video streams.
    RowLayout {
        visible:            root.camera !== null && root.camera.streamLabels.length > 1
        Layout.fillWidth:   true
        PanelLabel { text: qsTr("Stream") }
        VntComboBox {
            objectName:         "cameraStreamCombo"
            Layout.fillWidth:   true
            model:              root.camera ? root.camera.streamLabels : []
            currentIndex:       root.camera ? root.camera.currentStream : 0
            onActivated:        root.camera.currentStream = index
        }
    }

    // Thermal view over the main picture.
    RowLayout {
        visible:            root.camera !== null && root.camera.hasThermal
        Layout.fillWidth:   true
        PanelLabel { text: qsTr("Thermal view") }
        VntComboBox {
            objectName:         "cameraThermalModeCombo"
            Layout.fillWidth:   true
            model:              [qsTr("Off"), qsTr("Blend"), qsTr("Full"), qsTr("Picture in picture")]
            currentIndex:       root.camera ? root.camera.thermalMode : 0
            onActivated:        root.camera.thermalMode = index
        }
    }
    Slider {
        objectName:         "cameraThermalOpacity"
        visible:            root.camera !== null && root.camera.hasThermal && root.camera.thermalMode === 1
        Layout.fillWidth:   true
        from:               0
        to:                 100
        value:              root.camera ? root.camera.thermalOpacity : 0
        onMoved:            root.camera.thermalOpacity = value
    }

    // Reset and format: each asks once more before it acts.
    RowLayout {
        visible:            root.camera !== null && !root._pod
        Layout.fillWidth:   true
        PanelButton {
            id:         _resetButton
            objectName: "cameraResetButton"
            property bool confirming: false
            text:       confirming ? qsTr("Confirm reset") : qsTr("Reset settings")
            onClicked: {
                if (confirming) {
                    root.camera.resetSettings()
                }
                confirming = !confirming
            }
        }
        PanelButton {
            id:         _formatButton
            objectName: "cameraFormatButton"
            visible:    root.camera !== null && root.camera.storageStatus !== 3
            property bool confirming: false
            text:       confirming ? qsTr("Confirm format") : qsTr("Format card")
            onClicked: {
                if (confirming) {
                    root.camera.formatCard()
                }
                confirming = !confirming
            }
        }
    }
    onCameraChanged: {
        _resetButton.confirming = false
        _formatButton.confirming = false
    }
}
