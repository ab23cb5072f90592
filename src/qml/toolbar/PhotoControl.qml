import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0

// Takes a picture with the vehicle's simple camera trigger; shown only for a
// vehicle that reports a camera.
ToolIndicator {
    id:         root
    objectName: "photoControl"
    caption:    qsTr("Camera")
    text:       qsTr("Photo")

    readonly property var _cameraManager: vehicle && vehicle.cameraManager !== undefined ? vehicle.cameraManager : null
    readonly property bool _hasCamera:    _cameraManager !== null && _cameraManager.cameras !== undefined
                                          && _cameraManager.cameras !== null && _cameraManager.cameras.count > 0

    shown:      _hasCamera

    detailComponent: Component {
        VntButton {
            text:       qsTr("Take Photo")
            onClicked: {
                root.popup.close()
                root.vehicle.triggerSimpleCamera()
            }
        }
    }
}
