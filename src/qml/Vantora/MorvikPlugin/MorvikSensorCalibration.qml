import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The sensor tab: each sensor group with its calibrated state and "Enter
// calibration"; the calibration view with the flight controller's help text,
// progress and the six orientation pictures.
Item {
    id: _root

    readonly property var _c: Vantora.morvikVehicleSettingController
    // The kind being calibrated in the calibration view, 0 in the list.
    property int kind: 0

    // Rows: name, entry of isSensorCalibrated, kind.
    readonly property var _rows: [
        { name: qsTr("Compass"),       entry: 0, kind: MorvikVehicleSettingController.Compass },
        { name: qsTr("Gyroscope"),     entry: 1, kind: MorvikVehicleSettingController.Gyroscope },
        { name: qsTr("Accelerometer"), entry: 2, kind: MorvikVehicleSettingController.Accelerometer },
        { name: qsTr("Level horizon"), entry: 5, kind: MorvikVehicleSettingController.Level }
    ]
    readonly property var _pictures: [ "VehicleDown", "VehicleUpsideDown", "VehicleNoseDown", "VehicleTailDown", "VehicleLeft", "VehicleRight" ]

    VntPalette { id: _pal }

    ColumnLayout {
        objectName: "sensorList"
        visible:    _root.kind === 0
        spacing:    ScreenTools.defaultFontPixelHeight / 2
        Repeater {
            model: _root._rows
            RowLayout {
                spacing: ScreenTools.defaultFontPixelWidth * 2
                VntLabel { text: modelData.name; Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 20 }
                VntLabel {
                    objectName: "calibrated_" + modelData.kind
                    readonly property bool _done: _root._c ? !!_root._c.isSensorCalibrated[modelData.entry] : false
                    text:       _done ? qsTr("Calibrated") : qsTr("Uncalibrated")
                    color:      _done ? _pal.colorGreen : _pal.warningText
                    Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 16
                }
                VntButton {
                    objectName: "enterCalibration_" + modelData.kind
                    text:       qsTr("Enter calibration")
                    onClicked: {
                        _root.kind = modelData.kind
                        _root._c.preCalibration(modelData.kind)
                    }
                }
            }
        }
    }

    ColumnLayout {
        objectName:     "calibrationView"
        visible:        _root.kind !== 0
        anchors.fill:   parent
        spacing:        ScreenTools.defaultFontPixelHeight / 2

        VntLabel {
            objectName:         "helpText"
            text:               _root._c ? _root._c.helpText : ""
            wrapMode:           Text.WordWrap
            Layout.fillWidth:   true
        }
        VntProgressBar {
            objectName:         "calibrationProgress"
            Layout.fillWidth:   true
            value:              _root._c && _root._c.calProgress > 0 ? _root._c.calProgress : 0
        }
        Flow {
            Layout.fillWidth:   true
            spacing:            ScreenTools.defaultFontPixelWidth
            Repeater {
                model: 6
                Rectangle {
                    objectName: "orientation_" + index
                    readonly property bool _rotate:     _root._c ? !!_root._c.orientationRotate[index] : false
                    readonly property bool _done:       _root._c ? !!_root._c.orientationDone[index] : false
                    readonly property bool _inProgress: _root._c ? !!_root._c.orientationInProgress[index] : false
                    visible:    _root._c ? !!_root._c.orientationVisible[index] : false
                    width:      ScreenTools.defaultFontPixelHeight * 8
                    height:     width + ScreenTools.defaultFontPixelHeight * 1.5
                    color:      "transparent"
                    border.width: 2
                    border.color: _done ? _pal.colorGreen : (_inProgress ? _pal.colorOrange : _pal.colorGrey)
                    Image {
                        anchors.top:        parent.top
                        anchors.left:       parent.left
                        anchors.right:      parent.right
                        anchors.margins:    4
                        height:             parent.width - 8
                        fillMode:           Image.PreserveAspectFit
                        source:             "qrc:///qmlimages/" + _root._pictures[index] + (parent._rotate ? "Rotate" : "") + ".png"
                        sourceSize.height:  height
                    }
                    VntLabel {
                        anchors.bottom:             parent.bottom
                        anchors.horizontalCenter:   parent.horizontalCenter
                        text:                       parent._rotate ? qsTr("Rotate") : qsTr("Hold Still")
                    }
                }
            }
        }
        RowLayout {
            VntButton {
                objectName: "beginButton"
                text:       qsTr("Begin")
                onClicked:  _root._c.startSensorCalibration(_root.kind)
            }
            VntButton {
                objectName: "returnButton"
                text:       qsTr("Return")
                onClicked: {
                    _root._c.stopSensorCalibration()
                    _root.kind = 0
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
