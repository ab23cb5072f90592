import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controllers 1.0
import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.FactSystem 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Follow me for ArduPilot vehicles: the vehicle follows this station at the
// offsets chosen here. The station's offsets (angle and distance from the
// station, height above launch) become the vehicle's north/east/down offsets
// relative to the station (FOLL_OFS_TYPE 0, FOLL_ALT_TYPE 1, FOLL_SYSID the
// station's own id); any other FOLL_* setup is reported as unsupported.
SetupPage {
    id:             followPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         followSetup
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight / 2

            APMFollowComponentController {
                id: controller
            }

            readonly property var  _enable:     controller.parameterExists(-1, "FOLL_ENABLE") ? controller.getParameterFact(-1, "FOLL_ENABLE") : null
            readonly property var  _sysid:      _fact("FOLL_SYSID")
            readonly property var  _ofsX:       _fact("FOLL_OFS_X")
            readonly property var  _ofsY:       _fact("FOLL_OFS_Y")
            readonly property var  _ofsZ:       _fact("FOLL_OFS_Z")
            readonly property var  _ofsType:    _fact("FOLL_OFS_TYPE")
            readonly property var  _altType:    _fact("FOLL_ALT_TYPE")
            readonly property var  _yawBehave:  _fact("FOLL_YAW_BEHAVE")
            readonly property bool _enabled:    _enable ? _enable.rawValue == 1 : false
            // FOLL_* appear only after the vehicle enabled follow and was re-read.
            readonly property bool _paramsAvailable: _sysid !== null && _ofsType !== null
            readonly property bool _supported: _paramsAvailable && _sysid.rawValue == Vantora.mavlinkSystemID
                                               && _ofsType.rawValue == 0 && _altType.rawValue == 1
                                               && (_yawBehave.rawValue == 0 || _yawBehave.rawValue == 1 || _yawBehave.rawValue == 3)
            readonly property bool _maintainOffsets: _paramsAvailable && _ofsX.rawValue == 0 && _ofsY.rawValue == 0 && _ofsZ.rawValue == 0

            function _fact(name) {
                return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name) : null
            }

            function resetToSupported() {
                _sysid.rawValue = Vantora.mavlinkSystemID
                _ofsType.rawValue = 0
                _altType.rawValue = 1
                _yawBehave.rawValue = 1
                setOffsets()
            }

            // Angle clockwise from north, distance and height: north, east and down offsets.
            function setOffsets() {
                var radians = controller.angle.rawValue * Math.PI / 180
                _ofsX.rawValue = controller.distance.rawValue * Math.cos(radians)
                _ofsY.rawValue = controller.distance.rawValue * Math.sin(radians)
                _ofsZ.rawValue = controller.roverFirmware ? 0 : -controller.height.rawValue
            }

            VntCheckBox {
                id:         enableBox
                objectName: "enableFollow"
                text:       qsTr("Enable Follow Me")
                checked:    followSetup._enabled
                visible:    followSetup._enable !== null
                onClicked: {
                    followSetup._enable.rawValue = checked ? 1 : 0
                    controller.getMissingParameters([ "FOLL_SYSID", "FOLL_OFS_X", "FOLL_OFS_Y", "FOLL_OFS_Z",
                                                      "FOLL_OFS_TYPE", "FOLL_ALT_TYPE", "FOLL_YAW_BEHAVE", "FOLL_DIST_MAX" ])
                }
            }

            VntLabel {
                text:       qsTr("Waiting for Vehicle to update")
                visible:    followSetup._enabled && !followSetup._paramsAvailable
            }

            Column {
                width:      parent.width
                spacing:    ScreenTools.defaultFontPixelHeight / 2
                visible:    followSetup._enabled && followSetup._paramsAvailable && !followSetup._supported

                VntLabel {
                    width:      Math.min(parent.width, ScreenTools.defaultFontPixelWidth * 80)
                    wrapMode:   Text.WordWrap
                    text:       qsTr("The vehicle parameters required for follow me are currently set in a way which is not supported. Using follow with this setup may lead to unpredictable/hazardous results.")
                }
                VntButton {
                    objectName: "resetFollow"
                    text:       qsTr("Reset To Supported Settings")
                    onClicked:  followSetup.resetToSupported()
                }
            }

            Column {
                width:      parent.width
                spacing:    ScreenTools.defaultFontPixelHeight / 2
                visible:    followSetup._enabled && followSetup._supported

                VntLabel { text: qsTr("Vehicle Position") }
                // Bound to the parameters, not to each other.
                VntRadioButton {
                    autoExclusive: false
                    text:       qsTr("Maintain Current Offsets")
                    checked:    followSetup._maintainOffsets
                    onClicked: {
                        followSetup._ofsX.rawValue = 0; followSetup._ofsY.rawValue = 0; followSetup._ofsZ.rawValue = 0
                        checked = Qt.binding(function() { return followSetup._maintainOffsets })
                    }
                }
                VntRadioButton {
                    id:         specifyOffsets
                    autoExclusive: false
                    text:       qsTr("Specify Offsets")
                    checked:    !followSetup._maintainOffsets
                    onClicked: {
                        followSetup.setOffsets()
                        checked = Qt.binding(function() { return !followSetup._maintainOffsets })
                    }
                }

                VntLabel { text: qsTr("Point Vehicle"); visible: !controller.roverFirmware }
                Repeater {
                    model: controller.roverFirmware ? [] : [
                        { text: qsTr("Maintain current vehicle orientation"),       value: 0 },
                        { text: qsTr("Point at ground station location"),           value: 1 },
                        { text: qsTr("Same direction as ground station movement"), value: 3 }
                    ]
                    VntRadioButton {
                        autoExclusive: false
                        text:       modelData.text
                        checked:    followSetup._yawBehave ? followSetup._yawBehave.rawValue == modelData.value : false
                        onClicked: {
                            followSetup._yawBehave.rawValue = modelData.value
                            checked = Qt.binding(function() { return followSetup._yawBehave ? followSetup._yawBehave.rawValue == modelData.value : false })
                        }
                    }
                }

                VntLabel { text: qsTr("Vehicle Offsets"); visible: !followSetup._maintainOffsets }
                GridLayout {
                    columns:    2
                    visible:    !followSetup._maintainOffsets
                    VntLabel { text: qsTr("Angle") }
                    FactTextField { fact: controller.angle; onEditingFinished: followSetup.setOffsets() }
                    VntLabel { text: qsTr("Distance") }
                    FactTextField { fact: controller.distance; onEditingFinished: followSetup.setOffsets() }
                    VntLabel { text: qsTr("Height"); visible: !controller.roverFirmware }
                    FactTextField { fact: controller.height; visible: !controller.roverFirmware; onEditingFinished: followSetup.setOffsets() }
                }

                VntLabel { text: qsTr("Click in the graphic to change angle"); visible: !followSetup._maintainOffsets }
                Item {
                    id:         graphic
                    width:      ScreenTools.defaultFontPixelHeight * 14
                    height:     width
                    visible:    !followSetup._maintainOffsets

                    readonly property real _radius: width / 2 - ScreenTools.defaultFontPixelHeight
                    readonly property real _angle:  controller.angle.rawValue * Math.PI / 180

                    Rectangle { anchors.fill: parent; color: "transparent"; border.color: "grey"; radius: width / 2 }
                    Image {
                        source:                 "/res/VntLogoArrow"
                        width:                  ScreenTools.defaultFontPixelHeight * 2
                        height:                 width
                        sourceSize.width:       width
                        fillMode:               Image.PreserveAspectFit
                        anchors.centerIn:       parent
                    }
                    // The vehicle, at the chosen angle (north up).
                    Rectangle {
                        width:  ScreenTools.defaultFontPixelHeight
                        height: width
                        radius: width / 2
                        color:  "orange"
                        x:      graphic.width / 2 + graphic._radius * Math.sin(graphic._angle) - width / 2
                        y:      graphic.height / 2 - graphic._radius * Math.cos(graphic._angle) - height / 2
                    }
                    // Launch.
                    VntLabel { text: "L"; anchors.bottom: parent.bottom; anchors.horizontalCenter: parent.horizontalCenter }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            var degrees = Math.atan2(mouse.x - width / 2, height / 2 - mouse.y) * 180 / Math.PI
                            controller.angle.rawValue = Math.round(degrees < 0 ? degrees + 360 : degrees)
                            followSetup.setOffsets()
                        }
                    }
                }
            }
        }
    }
}
