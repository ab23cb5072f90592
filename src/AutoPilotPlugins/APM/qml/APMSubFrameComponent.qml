import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controllers 1.0
import Vantora.Controls 1.0
import Vantora.FactSystem 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The thruster layout of a submarine (FRAME_CONFIG), one picture per frame,
// and the makers' default parameter files for the BlueROV2 vehicles, chosen
// to match the vehicle's firmware version.
SetupPage {
    id:             subFramePage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            objectName: "subFrameColumn"
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight

            FactPanelController { id: controller }
            APMAirframeComponentController { id: airframeController }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            readonly property var _vehicle:     controller.vehicle
            readonly property var _frameConfig: controller.parameterExists(-1, "FRAME_CONFIG") ? controller.getParameterFact(-1, "FRAME_CONFIG", false) : null
            readonly property real _tileWidth:  ScreenTools.defaultFontPixelWidth * 22

            readonly property var frames: [
                { name: "BlueROV1",          value: 0, image: "qrc:///qmlimages/Frames/BlueROV1.png" },
                { name: "BlueROV2/Vectored", value: 1, image: "qrc:///qmlimages/Frames/Vectored.png" },
                { name: "Vectored-6DOF",     value: 2, image: "qrc:///qmlimages/Frames/Vectored6DOF.png" },
                { name: "SimpleROV-3",       value: 4, image: "qrc:///qmlimages/Frames/SimpleROV-3.png" },
                { name: "SimpleROV-4",       value: 5, image: "qrc:///qmlimages/Frames/SimpleROV-4.png" },
                { name: "SimpleROV-5",       value: 6, image: "qrc:///qmlimages/Frames/SimpleROV-5.png" }
            ]

            // The default parameter file of a vehicle for this firmware:
            // each file holds the defaults of the releases from its version on.
            function paramFile(vehicleName) {
                var suffix = "-3_5.params"
                if (_vehicle && _vehicle.versionCompare(4, 0, 0) >= 0) {
                    suffix = "-4_0_0.params"
                } else if (_vehicle && _vehicle.versionCompare(3, 5, 4) >= 0) {
                    suffix = "-3_5_4.params"
                } else if (_vehicle && _vehicle.versionCompare(3, 5, 2) >= 0) {
                    suffix = "-3_5_2.params"
                }
                return "Sub/" + vehicleName + suffix
            }

            // The airframe page's confirmation of the changes a parameter
            // file would make: nothing is written before the operator applies them.
            property var _changesDialog: null

            function loadDefaults(vehicleName) {
                if (!_changesDialog) {
                    var component = Qt.createComponent("qrc:/qml/Vantora/ArduPilot/APMParameterChangesDialog.qml")
                    if (component.status === Component.Ready) {
                        _changesDialog = component.createObject(subFramePage, { parent: subFramePage, controller: airframeController })
                    } else {
                        console.warn("Parameter changes dialog unavailable:", component.errorString())
                        return
                    }
                }
                airframeController.loadParameters(paramFile(vehicleName))
            }

            VntLabel {
                width:      parent.width
                wrapMode:   Text.WordWrap
                visible:    innerColumn._frameConfig === null
                text:       qsTr("The vehicle does not report its frame (FRAME_CONFIG).")
            }

            VntButton {
                objectName: "loadDefaultsButton"
                text:       qsTr("Load Vehicle Default Parameters")
                onClicked:  defaultsDialog.open()
            }

            Flow {
                width:      parent.width
                spacing:    ScreenTools.defaultFontPixelWidth
                visible:    innerColumn._frameConfig !== null

                Repeater {
                    model: innerColumn.frames

                    Rectangle {
                        objectName: "frame" + modelData.value
                        width:      innerColumn._tileWidth
                        height:     tileColumn.height + ScreenTools.defaultFontPixelHeight
                        color:      _selected ? vntPal.buttonHighlight : vntPal.windowShade

                        readonly property bool _selected: innerColumn._frameConfig ? innerColumn._frameConfig.rawValue == modelData.value : false

                        function select() {
                            innerColumn._frameConfig.rawValue = modelData.value
                        }

                        Column {
                            id:         tileColumn
                            x:          ScreenTools.defaultFontPixelWidth * 0.5
                            y:          ScreenTools.defaultFontPixelHeight * 0.5
                            width:      parent.width - ScreenTools.defaultFontPixelWidth
                            spacing:    ScreenTools.defaultFontPixelHeight * 0.25

                            VntLabel {
                                text:   modelData.name
                                color:  parent.parent._selected ? vntPal.buttonHighlightText : vntPal.text
                            }
                            Image {
                                width:          parent.width
                                height:         width
                                fillMode:       Image.PreserveAspectFit
                                smooth:         true
                                sourceSize.width: width
                                source:         modelData.image
                            }
                        }

                        MouseArea {
                            anchors.fill:   parent
                            onClicked:      parent.select()
                        }
                    }
                }
            }

            Dialog {
                id:                 defaultsDialog
                objectName:         "defaultsDialog"
                modal:              true
                title:              qsTr("Load Vehicle Default Parameters")
                standardButtons:    Dialog.Cancel

                Column {
                    spacing: ScreenTools.defaultFontPixelHeight * 0.5

                    VntLabel { text: qsTr("Select your vehicle to load the default parameters:") }
                    VntButton {
                        text:       qsTr("Blue Robotics BlueROV2")
                        onClicked:  { defaultsDialog.close(); innerColumn.loadDefaults("bluerov2") }
                    }
                    VntButton {
                        text:       qsTr("Blue Robotics BlueROV2 Heavy")
                        onClicked:  { defaultsDialog.close(); innerColumn.loadDefaults("bluerov2-heavy") }
                    }
                }
            }
        }
    }
}
