import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// Armed or disarmed; the popup arms or disarms the vehicle once the operator
// slides to confirm.
ToolIndicator {
    id:         root
    objectName: "armedIndicator"
    caption:    qsTr("State")

    readonly property bool _armed: vehicle ? vehicle.armed : false

    text:       vehicle ? (_armed ? qsTr("Armed") : qsTr("Disarmed")) : ""
    level:      vehicle && _armed ? "warning" : ""
    popupTitle: _armed ? qsTr("Disarm Vehicle") : qsTr("Arm Vehicle")

    // Runs once the operator confirmed: the vehicle's armed setter sends the
    // arm-disarm command.
    function confirmed() {
        popup.close()
        if (vehicle) {
            vehicle.armed = !_armed
        }
    }

    detailComponent: Component {
        ColumnLayout {
            VntLabel {
                Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 30
                wrapMode:               Text.WordWrap
                text: root._armed
                      ? (root.vehicle && root.vehicle.flying ? qsTr("WARNING: The vehicle is flying. Disarming stops the motors.")
                                                              : qsTr("Disarm the vehicle."))
                      : qsTr("Arm the vehicle: the motors may start.")
            }
            SliderSwitch {
                objectName:             "armedConfirmSlider"
                Layout.preferredWidth:  Math.max(implicitWidth, ScreenTools.defaultFontPixelWidth * 30)
                confirmText:            qsTr("Slide to confirm")
                onAccept:               root.confirmed()
            }
        }
    }
}
