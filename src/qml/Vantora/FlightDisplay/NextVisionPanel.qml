import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// The NextVision gimbal panel (a NextVisionCameraControl): the pad sets the
// gimbal rates the camera is sent every 300 ms, held zoom buttons zoom,
// sensor, detector, IR polarity and report rates from the camera's lists,
// recording with its time, snapshots, and NUC.
ColumnLayout {
    id:         root
    spacing:    ScreenTools.defaultFontPixelHeight / 4

    property var camera: null
    // Degrees per second the pad asks for.
    property real rate: 20

    component PanelButton: VntButton {
        heightFactor:       0.25
        pointSize:          ScreenTools.smallFontPointSize
        Layout.fillWidth:   true
    }
    component PanelLabel: VntLabel {
        font.pointSize:     ScreenTools.smallFontPointSize
    }
    component OptionRow: RowLayout {
        id:                 _row
        property string label:   ""
        property alias  combo:   _combo
        property var    model:   []
        signal activated(int index)
        Layout.fillWidth:   true
        PanelLabel { text: _row.label; Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 9 }
        VntComboBox {
            id:                 _combo
            Layout.fillWidth:   true
            model:              _row.model
            onActivated:        _row.activated(index)
        }
    }

    PanelLabel {
        text:       root.camera ? root.camera.modelName : ""
        font.bold:  true
    }

    RowLayout {
        Layout.fillWidth: true
        GimbalMoveWidget {
            objectName:             "nextVisionPad"
            Layout.preferredWidth:  ScreenTools.defaultFontPixelHeight * 6
            Layout.preferredHeight: Layout.preferredWidth
            onTopPressed:       root.camera.pitchRate = root.rate
            onBottomPressed:    root.camera.pitchRate = -root.rate
            onLeftPressed:      root.camera.yawRate = -root.rate
            onRightPressed:     root.camera.yawRate = root.rate
            onButtonReleased:   { root.camera.pitchRate = 0; root.camera.yawRate = 0 }
            onCenterClicked:    root.camera.setGimbalCenter()
        }
        ColumnLayout {
            Layout.fillWidth: true
            PanelButton {
                objectName: "nextVisionZoomInButton"
                text:       qsTr("Zoom +")
                onPressed:  root.camera.zoom = 1
                onReleased: root.camera.zoom = 0
                onCanceled: root.camera.zoom = 0
            }
            PanelButton {
                objectName: "nextVisionZoomOutButton"
                text:       qsTr("Zoom -")
                onPressed:  root.camera.zoom = 2
                onReleased: root.camera.zoom = 0
                onCanceled: root.camera.zoom = 0
            }
            PanelButton {
                objectName: "nextVisionNucButton"
                text:       qsTr("NUC")
                onClicked:  root.camera.sendNuc()
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        PanelButton {
            objectName: "nextVisionRecordButton"
            text:       root.camera && root.camera.recordingCh0 ? qsTr("Stop %1").arg(root.camera.recordTimeStr) : qsTr("Record")
            onClicked:  root.camera.toggleVideoRecording()
        }
        PanelButton {
            objectName: "nextVisionSnapshotButton"
            text:       root.camera && root.camera.snapshotCnt > 0 ? qsTr("Snapshot (%1)").arg(root.camera.snapshotCnt) : qsTr("Snapshot")
            onClicked:  root.camera.takeSnapshot()
        }
    }

    OptionRow {
        objectName: "nextVisionSensorRow"
        label:      qsTr("Sensor")
        model:      root.camera ? root.camera.streamModeModel : []
        combo.currentIndex: root.camera ? root.camera.currentStreamMode : 0
        onActivated: {
            root.camera.currentStreamMode = index
            root.camera.setStreamMode(index)
        }
    }
    OptionRow {
        objectName: "nextVisionDetectorRow"
        label:      qsTr("Detector")
        model:      root.camera ? root.camera.dectorTypeModel : []
        onActivated: root.camera.setDetectorType(index)
    }
    OptionRow {
        objectName: "nextVisionPolarityRow"
        label:      qsTr("IR polarity")
        model:      root.camera ? root.camera.irPolarityModel : []
        onActivated: root.camera.setSensor(index)
    }
    RowLayout {
        Layout.fillWidth: true
        PanelLabel { text: qsTr("Report"); Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 9 }
        VntComboBox {
            id:                 _reportType
            objectName:         "nextVisionReportType"
            Layout.fillWidth:   true
            model:              root.camera ? root.camera.reportTypeModel : []
        }
        VntComboBox {
            objectName:         "nextVisionReportRate"
            model:              [qsTr("off"), "2 Hz", "5 Hz", "10 Hz", "15 Hz", "20 Hz"]
            onActivated:        root.camera.setReportRate(_reportType.currentIndex, index)
        }
    }
}
