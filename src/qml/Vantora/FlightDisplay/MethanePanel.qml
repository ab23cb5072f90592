import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikMission 1.0
import Vantora.ScreenTools 1.0

// The methane camera's panel (a ZuVUCameraControl): the reading, the
// gimbal pad (the camera is sent its rates), centre and down, laser,
// recording, snapshots, and the chart of the readings with its warning line.
ColumnLayout {
    id:         root
    spacing:    ScreenTools.defaultFontPixelHeight / 4

    property var camera: null
    // The pad's rate, as the RC sticks give it at full deflection and half speed.
    property real rate: 0.5

    property bool _recording: false
    property bool _laser:     false

    component PanelButton: VntButton {
        heightFactor:       0.25
        pointSize:          ScreenTools.smallFontPointSize
        Layout.fillWidth:   true
    }
    component PanelLabel: VntLabel {
        font.pointSize:     ScreenTools.smallFontPointSize
    }

    PanelLabel {
        objectName: "methaneReading"
        font.bold:  true
        text:       root.camera ? qsTr("%1   %2 ppm   light %3").arg(root.camera.modelName)
                                  .arg(root.camera.ppm.toFixed(0)).arg(root.camera.light.toFixed(0)) : ""
    }

    RowLayout {
        Layout.fillWidth: true
        GimbalMoveWidget {
            objectName:             "methanePad"
            Layout.preferredWidth:  ScreenTools.defaultFontPixelHeight * 6
            Layout.preferredHeight: Layout.preferredWidth
            // The camera sends the rates itself (scaled by its move speed).
            function move(pitch, yaw) {
                root.camera.pitchRate = pitch
                root.camera.yawRate = yaw
            }
            onTopPressed:       move(root.rate, 0)
            onBottomPressed:    move(-root.rate, 0)
            onLeftPressed:      move(0, -root.rate)
            onRightPressed:     move(0, root.rate)
            onButtonReleased:   move(0, 0)
            onCenterClicked:    root.camera.setGimbalCenter()
        }
        ColumnLayout {
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                PanelButton {
                    objectName: "methaneZoomOutButton"
                    text:       qsTr("Zoom -")
                    onPressed:  root.camera.zoom = -1
                    onReleased: root.camera.zoom = 0
                    onCanceled: root.camera.zoom = 0
                }
                PanelButton {
                    objectName: "methaneZoomInButton"
                    text:       qsTr("Zoom +")
                    onPressed:  root.camera.zoom = 1
                    onReleased: root.camera.zoom = 0
                    onCanceled: root.camera.zoom = 0
                }
            }
            PanelButton {
                objectName: "methaneDownButton"
                text:       qsTr("Down")
                onClicked:  root.camera.setGimbaDown()
            }
            PanelButton {
                objectName: "methaneLaserButton"
                text:       root._laser ? qsTr("Laser off") : qsTr("Laser on")
                onClicked:  { root._laser = !root._laser; root.camera.setLaser(root._laser) }
            }
            PanelButton {
                objectName: "methaneRecordButton"
                text:       root._recording ? qsTr("Stop recording") : qsTr("Record")
                onClicked:  { root._recording = !root._recording; root.camera.recordingVideo(root._recording) }
            }
            PanelButton {
                objectName: "methaneSnapshotButton"
                text:       qsTr("Snapshot")
                onClicked:  root.camera.takeSnapshot()
            }
        }
    }

    MethaneDetectionWidget {
        objectName:             "methaneChart"
        chartController:        root.camera ? root.camera.chart : null
        Layout.fillWidth:       true
        Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 12
    }
}
