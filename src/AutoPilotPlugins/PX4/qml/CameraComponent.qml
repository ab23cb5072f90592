import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.Palette 1.0
import Vantora.PX4 1.0
import Vantora.ScreenTools 1.0

// Camera trigger: mode, interface, hardware pins and polarity, and the trigger
// period. Changes need a restart of the vehicle, offered with "Apply and Restart".
SetupPage {
    id:             cameraPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight

            FactPanelController { id: controller }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            property bool _restartNeeded: false
            readonly property var _polarity: controller.parameterExists(-1, "TRIG_POLARITY") ? controller.getParameterFact(-1, "TRIG_POLARITY") : null

            VntGroupBox {
                width: innerColumn.width
                title: qsTr("Camera Trigger Settings")
                Column {
                    ParameterRow { factController: controller; parameter: "TRIG_MODE"; onFactValueChanged: innerColumn._restartNeeded = true }
                    ParameterRow { factController: controller; parameter: "TRIG_INTERFACE"; onFactValueChanged: innerColumn._restartNeeded = true }
                    ParameterRow { factController: controller; parameter: "TRIG_INTERVAL" }
                    ParameterRow { factController: controller; parameter: "TRIG_DISTANCE" }
                }
            }

            VntGroupBox {
                width: innerColumn.width
                title: qsTr("Hardware Settings")
                Column {
                    spacing: ScreenTools.defaultFontPixelHeight * 0.5
                    ParameterRow { factController: controller; parameter: "TRIG_PINS"; label: qsTr("AUX Pin Assignment"); onFactValueChanged: innerColumn._restartNeeded = true }
                    Row {
                        spacing: ScreenTools.defaultFontPixelWidth
                        visible: !!innerColumn._polarity
                        VntLabel { text: qsTr("Trigger Pin Polarity"); anchors.verticalCenter: parent.verticalCenter }
                        VntRadioButton {
                            text:       qsTr("Low (0V)")
                            checked:    !!innerColumn._polarity && innerColumn._polarity.value === 0
                            onClicked:  { innerColumn._polarity.value = 0; innerColumn._restartNeeded = true }
                        }
                        VntRadioButton {
                            text:       qsTr("High (3.3V)")
                            checked:    !!innerColumn._polarity && innerColumn._polarity.value !== 0
                            onClicked:  { innerColumn._polarity.value = 1; innerColumn._restartNeeded = true }
                        }
                    }
                    ParameterRow { factController: controller; parameter: "TRIG_ACT_TIME"; label: qsTr("Trigger Period") }
                }
            }

            Row {
                spacing: ScreenTools.defaultFontPixelWidth
                visible: innerColumn._restartNeeded
                VntLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    color:  vntPal.warningText
                    text:   qsTr("Vehicle must be restarted for changes to take effect.")
                }
                VntButton {
                    text: qsTr("Apply and Restart")
                    onClicked: {
                        var vehicle = Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
                        if (vehicle) {
                            vehicle.rebootVehicle()
                        }
                        innerColumn._restartNeeded = false
                    }
                }
            }
        }
    }
}
