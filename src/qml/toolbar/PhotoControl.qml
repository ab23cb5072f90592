import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0

// Takes a picture with the active camera of the vehicle: the camera manager's
// current camera (a MAVLink camera gets its capture command, a gimbal pod its
// photo frame), else the first camera that takes snapshots of its own
// (NextVision, methane camera). Only without any such camera does the
// autopilot's simple camera trigger fire. Shown only for a vehicle that
// reports a camera.
ToolIndicator {
    id:         root
    objectName: "photoControl"
    caption:    qsTr("Camera")
    text:       qsTr("Photo")

    readonly property var _cameraManager: vehicle && vehicle.cameraManager !== undefined ? vehicle.cameraManager : null
    readonly property var _cameras:       _cameraManager !== null && _cameraManager.cameras !== undefined ? _cameraManager.cameras : null
    readonly property bool _hasCamera:    _cameras !== null && _cameras.count > 0
    // Read again whenever cameras come or go: the manager does not signal a
    // new current camera when the list changes under an unchanged index.
    readonly property var _camera: {
        var count = _cameras !== null ? _cameras.count : 0
        return _cameraManager !== null && count > 0 ? _cameraManager.currentCameraInstance : null
    }

    shown:      _hasCamera

    // The camera that takes the picture; its label for the popup.
    function _snapshotCamera() {
        if (_cameras === null) {
            return null
        }
        for (var i = 0; i < _cameras.count; i++) {
            var camera = _cameras.get(i)
            if (camera && camera.takeSnapshot !== undefined) {
                return camera
            }
        }
        return null
    }

    function takePhoto() {
        if (_camera) {
            _camera.takePhoto()
            return
        }
        var other = _snapshotCamera()
        if (other) {
            other.takeSnapshot()
        } else if (vehicle) {
            vehicle.triggerSimpleCamera()
        }
    }

    detailComponent: Component {
        ColumnLayout {
            VntLabel {
                objectName: "photoCameraName"
                text:       root._camera ? root._camera.modelName
                                         : (root._snapshotCamera() ? root._snapshotCamera().modelName : qsTr("Camera trigger"))
            }
            VntButton {
                objectName: "takePhotoButton"
                text:       qsTr("Take Photo")
                onClicked: {
                    root.popup.close()
                    root.takePhoto()
                }
            }
        }
    }
}
