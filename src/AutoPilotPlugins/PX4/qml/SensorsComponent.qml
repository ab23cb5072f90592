import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Sensors: the vehicle calibrates its compasses, gyroscopes, accelerometers,
// level horizon and airspeed sensor; the page starts a calibration, shows the
// sides the vehicle reports and lets the operator cancel. The board and compass
// orientations are edited in a dialog of their own.
SetupPage {
    id:             sensorsPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Item {
            id:     sensorsSetup
            width:  availableWidth
            height: Math.max(availableHeight, buttonColumn.height)

            readonly property string _statusStartText: qsTr("Start the individual calibration steps by clicking one of the buttons to the left.")
            readonly property real   _margins:         ScreenTools.defaultFontPixelHeight / 2
            readonly property var    _calibrationKinds: ({
                "compass":  { title: qsTr("Calibrate Compass"),       text: qsTr("Please rotate your vehicle as many angles as possible.") },
                "gyro":     { title: qsTr("Calibrate Gyro"),          text: qsTr("Please place your vehicle on a surface and leave it still.") },
                "accel":    { title: qsTr("Calibrate Accelerometer"), text: qsTr("Please place your vehicle on all six sides and hold it still for a few seconds. Tilt surface is also acceptable.") },
                "level":    { title: qsTr("Level Horizon"),           text: qsTr("Please place your vehicle in its level flight position and leave still.") },
                "airspeed": { title: qsTr("Calibrate Airspeed"),      text: qsTr("Keep the airspeed sensor out of the wind, then blow into its tip when asked.") }
            })
            property string _calibrationKind: ""

            // Every compass present is switched off: nothing to calibrate.
            readonly property bool _allCompassesDisabled: {
                var any = false
                for (var i = 0; i < 3; i++) {
                    if (controller.parameterExists(-1, "CAL_MAG" + i + "_ID")) {
                        any = true
                        var enabledName = "CAL_MAG" + i + "_EN"
                        if (!controller.parameterExists(-1, enabledName) || controller.getParameterFact(-1, enabledName).value !== 0) {
                            return false
                        }
                    }
                }
                return any
            }

            SensorsComponentController {
                id:                         controller
                statusLog:                  statusTextArea
                progressBar:                progressBar
                compassButton:              compassButton
                gyroButton:                 gyroButton
                accelButton:                accelButton
                airspeedButton:             airspeedButton
                levelButton:                levelButton
                cancelButton:               cancelButton
                setOrientationsButton:      setOrientationsButton
                orientationCalAreaHelpText: orientationCalAreaHelpText

                onResetStatusTextArea:      statusTextArea.text = sensorsSetup._statusStartText
                onMagCalComplete: {
                    orientationsDialog.title = qsTr("Compass Calibration Complete")
                    orientationsDialog.open()
                }
                onWaitingForCancelChanged: {
                    if (controller.waitingForCancel) {
                        cancelWaitDialog.open()
                    } else {
                        cancelWaitDialog.close()
                    }
                }
            }
            VntPalette { id: vntPal; colorGroupEnabled: sensorsSetup.enabled }

            // Later, once the page sits in its window: the dialog needs one.
            Component.onCompleted: Qt.callLater(_warnAboutWifi)

            function _warnAboutWifi() {
                var wifiReliable = Vantora.corePlugin && Vantora.corePlugin.options && Vantora.corePlugin.options.wifiReliableForCalibration
                if (controller.usingUDPLink() && !wifiReliable) {
                    messageDialog.title = qsTr("Sensor Calibration")
                    messageText.text = qsTr("Performing sensor calibration over a WiFi connection is known to be unreliable. You should disconnect and perform calibration using a direct USB connection instead.")
                    messageDialog.open()
                }
            }

            function _startKind(kind) {
                // A vehicle that is armed (perhaps flying) is never calibrated.
                var vehicle = Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
                if (vehicle && vehicle.armed) {
                    messageDialog.title = qsTr("Sensor Calibration")
                    messageText.text = qsTr("Sensors cannot be calibrated while the vehicle is armed. Disarm the vehicle first.")
                    messageDialog.open()
                    return
                }
                _calibrationKind = kind
                switch (kind) {
                case "compass": controller.preCalibrateCompass(); break
                case "gyro":    controller.preCalibrateGyro(); break
                case "accel":   controller.preCalibrateAccel(); break
                case "level":   controller.preCalibrateLevel(); break
                }
                calibrateDialog.title = _calibrationKinds[kind].title
                calibrateText.text = _calibrationKinds[kind].text
                calibrateDialog.open()
            }

            function _calibrate() {
                switch (_calibrationKind) {
                case "compass":
                    if (!_allCompassesDisabled) {
                        controller.calibrateCompass()
                    }
                    break
                case "gyro":     controller.calibrateGyro(); break
                case "accel":    controller.calibrateAccel(); break
                case "level":    controller.calibrateLevel(); break
                case "airspeed": controller.calibrateAirspeed(); break
                }
            }

            Dialog {
                id:                 messageDialog
                modal:              true
                standardButtons:    Dialog.Ok
                width:              ScreenTools.defaultFontPixelWidth * 60
                VntLabel { id: messageText; width: parent.width; wrapMode: Text.WordWrap }
            }

            Dialog {
                id:                 calibrateDialog
                objectName:         "calibrateDialog"
                modal:              true
                standardButtons:    Dialog.Ok | Dialog.Cancel
                width:              ScreenTools.defaultFontPixelWidth * 60
                onAccepted:         sensorsSetup._calibrate()
                Column {
                    width:      parent.width
                    spacing:    sensorsSetup._margins
                    VntLabel { id: calibrateText; width: parent.width; wrapMode: Text.WordWrap }
                    VntLabel { width: parent.width; wrapMode: Text.WordWrap; text: qsTr("Click Ok to start calibration.") }
                }
            }

            Dialog {
                id:                 cancelWaitDialog
                title:              qsTr("Calibration Cancel")
                modal:              true
                closePolicy:        Popup.NoAutoClose
                width:              ScreenTools.defaultFontPixelWidth * 50
                VntLabel {
                    width:      parent.width
                    wrapMode:   Text.WordWrap
                    text:       qsTr("Waiting for Vehicle to response to Cancel. This may take a few seconds.")
                }
            }

            Dialog {
                id:                 orientationsDialog
                objectName:         "orientationsDialog"
                title:              qsTr("Set Orientations")
                modal:              true
                standardButtons:    Dialog.Ok
                width:              ScreenTools.defaultFontPixelWidth * 60

                Column {
                    width:      parent.width
                    spacing:    sensorsSetup._margins

                    VntLabel {
                        width:      parent.width
                        wrapMode:   Text.WordWrap
                        text:       qsTr("Set the orientation of the flight controller and of each compass. Reboot the vehicle for a change to take effect.")
                    }

                    Repeater {
                        // The board, then each compass the vehicle has.
                        model: {
                            var names = controller.parameterExists(-1, "SENS_BOARD_ROT") ? [ { label: qsTr("Autopilot Orientation:"), name: "SENS_BOARD_ROT" } ] : []
                            for (var i = 0; i < 3; i++) {
                                if (controller.parameterExists(-1, "CAL_MAG" + i + "_ID") && controller.parameterExists(-1, "CAL_MAG" + i + "_ROT")) {
                                    names.push({ label: qsTr("Compass %1 Orientation:").arg(i), name: "CAL_MAG" + i + "_ROT" })
                                }
                            }
                            return names
                        }

                        RowLayout {
                            width: parent.width
                            readonly property var _fact: controller.getParameterFact(-1, modelData.name)
                            VntLabel { text: modelData.label; Layout.fillWidth: true }
                            VntComboBox {
                                Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 30
                                model:                  parent._fact ? parent._fact.enumStrings : []
                                currentIndex:           parent._fact ? parent._fact.enumIndex : -1
                                onActivated:            if (parent._fact) parent._fact.enumIndex = index
                            }
                        }
                    }

                    VntButton {
                        text:       qsTr("Reboot Vehicle")
                        onClicked:  if (controller.vehicle) controller.vehicle.rebootVehicle()
                    }
                }
            }

            Column {
                id:         buttonColumn
                spacing:    sensorsSetup._margins
                width:      ScreenTools.defaultFontPixelWidth * 22

                IndicatorButton {
                    id:             compassButton
                    width:          parent.width
                    text:           qsTr("Compass")
                    checkable:      true
                    indicatorGreen: controller.magPresent && controller.magCalCompleted
                    onClicked:      sensorsSetup._startKind("compass")
                }
                IndicatorButton {
                    id:             gyroButton
                    width:          parent.width
                    text:           qsTr("Gyroscope")
                    checkable:      true
                    indicatorGreen: controller.gyroPresent && controller.gyroCalCompleted
                    onClicked:      sensorsSetup._startKind("gyro")
                }
                IndicatorButton {
                    id:             accelButton
                    width:          parent.width
                    text:           qsTr("Accelerometer")
                    checkable:      true
                    indicatorGreen: controller.accelPresent && controller.accelCalCompleted
                    onClicked:      sensorsSetup._startKind("accel")
                }
                VntButton {
                    id:         levelButton
                    width:      parent.width
                    text:       qsTr("Level Horizon")
                    checkable:  true
                    onClicked:  sensorsSetup._startKind("level")
                }
                VntButton {
                    id:         airspeedButton
                    width:      parent.width
                    text:       qsTr("Airspeed")
                    checkable:  true
                    visible:    controller.parameterExists(-1, "SENS_DPRES_OFF")
                    onClicked:  sensorsSetup._startKind("airspeed")
                }
                VntButton {
                    id:         cancelButton
                    width:      parent.width
                    text:       qsTr("Cancel")
                    enabled:    false
                    onClicked:  controller.cancelCalibration()
                }
                VntButton {
                    id:         nextButton
                    width:      parent.width
                    text:       qsTr("Next")
                    visible:    false
                }
                VntButton {
                    id:         setOrientationsButton
                    width:      parent.width
                    text:       qsTr("Orientations")
                    checkable:  true
                    onClicked: {
                        checked = false
                        orientationsDialog.title = qsTr("Set Orientations")
                        orientationsDialog.open()
                    }
                }
            }

            Column {
                anchors.left:       buttonColumn.right
                anchors.leftMargin: sensorsSetup._margins * 2
                anchors.right:      parent.right
                anchors.top:        parent.top
                spacing:            sensorsSetup._margins

                VntProgressBar {
                    id:     progressBar
                    width:  parent.width
                    height: ScreenTools.defaultFontPixelHeight
                }

                TextArea {
                    id:         statusTextArea
                    width:      parent.width
                    readOnly:   true
                    wrapMode:   TextEdit.WordWrap
                    text:       sensorsSetup._statusStartText
                    color:      vntPal.text
                    visible:    !controller.showOrientationCalArea
                    background: Rectangle { color: vntPal.windowShade }
                }

                Column {
                    width:      parent.width
                    spacing:    sensorsSetup._margins
                    visible:    controller.showOrientationCalArea

                    VntLabel {
                        id:         orientationCalAreaHelpText
                        width:      parent.width
                        wrapMode:   Text.WordWrap
                    }

                    Flow {
                        width:      parent.width
                        spacing:    sensorsSetup._margins

                        readonly property real _sideSize: ScreenTools.defaultFontPixelHeight * 9

                        Repeater {
                            model: [
                                { image: "VehicleDown",       visible: controller.orientationCalDownSideVisible,       done: controller.orientationCalDownSideDone,       inProgress: controller.orientationCalDownSideInProgress,       rotate: controller.orientationCalDownSideRotate },
                                { image: "VehicleUpsideDown", visible: controller.orientationCalUpsideDownSideVisible, done: controller.orientationCalUpsideDownSideDone, inProgress: controller.orientationCalUpsideDownSideInProgress, rotate: controller.orientationCalUpsideDownSideRotate },
                                { image: "VehicleNoseDown",   visible: controller.orientationCalNoseDownSideVisible,   done: controller.orientationCalNoseDownSideDone,   inProgress: controller.orientationCalNoseDownSideInProgress,   rotate: controller.orientationCalNoseDownSideRotate },
                                { image: "VehicleTailDown",   visible: controller.orientationCalTailDownSideVisible,   done: controller.orientationCalTailDownSideDone,   inProgress: controller.orientationCalTailDownSideInProgress,   rotate: controller.orientationCalTailDownSideRotate },
                                { image: "VehicleLeft",       visible: controller.orientationCalLeftSideVisible,       done: controller.orientationCalLeftSideDone,       inProgress: controller.orientationCalLeftSideInProgress,       rotate: controller.orientationCalLeftSideRotate },
                                { image: "VehicleRight",      visible: controller.orientationCalRightSideVisible,      done: controller.orientationCalRightSideDone,      inProgress: controller.orientationCalRightSideInProgress,      rotate: controller.orientationCalRightSideRotate }
                            ]

                            VehicleRotationCal {
                                width:              parent._sideSize
                                height:             width
                                visible:            modelData.visible
                                calValid:           modelData.done
                                calInProgress:      modelData.inProgress
                                calInProgressText:  modelData.rotate ? qsTr("Rotate") : qsTr("Hold Still")
                                imageSource:        "qrc:///qmlimages/" + modelData.image + (modelData.rotate ? "Rotate" : "") + ".png"
                            }
                        }
                    }
                }
            }
        }
    }
}
