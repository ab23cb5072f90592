import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.ArduPilot 1.0
import Vantora.Controllers 1.0
import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.FactSystem 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Sensors of an ArduPilot vehicle: one button per calibration, a dialog that
// explains each one before it starts, the vehicle's and the station's
// calibration texts, the six accelerometer sides while they are asked for,
// and each compass's fitness after an onboard compass calibration. The
// controller does the work; the page calls it and follows its signals.
SetupPage {
    id:             sensorsPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Item {
            id:     sensorsSetup
            width:  availableWidth
            height: Math.max(availableHeight, buttonColumn.height + cancelNextRow.height)

            readonly property int    _calTypeCompass:       1
            readonly property int    _calTypeAccel:         2
            readonly property int    _calTypeSet:           3
            readonly property real   rotationColumnWidth:   250
            readonly property real   _margins:              ScreenTools.defaultFontPixelHeight / 2
            readonly property string _statusStartText:      qsTr("Start the individual calibration steps by clicking one of the buttons to the left.")
            readonly property string orientationHelpSet:    qsTr("If mounted in the direction of flight, select None.")
            readonly property string orientationHelpCal:    qsTr("Before calibrating make sure rotation settings are correct. ") + orientationHelpSet
            readonly property string _rebootText:           qsTr("YOU MUST REBOOT YOUR VEHICLE AFTER EACH CALIBRATION.")
            readonly property var    _vehicle:              controller.vehicle

            property bool _singleCompassSettingsComponentShowPriority: true

            APMSensorsComponentController {
                id:                         controller
                statusLog:                  statusTextArea
                progressBar:                progressBar
                nextButton:                 nextButton
                cancelButton:               cancelButton
                orientationCalAreaHelpText: orientationCalAreaHelpText

                onResetStatusTextArea: statusTextArea.text = sensorsSetup._statusStartText

                onWaitingForCancelChanged: {
                    if (controller.waitingForCancel) {
                        cancelWaitDialog.open()
                    } else {
                        cancelWaitDialog.close()
                    }
                }

                onSetAllCalButtonsEnabled: buttonColumn.enabled = enabled

                onCalibrationComplete: {
                    switch (calType) {
                    case APMSensorsComponentController.CalTypeAccel:
                        rebootDialog.title = qsTr("Accelerometer calibration complete")
                        rebootDialog.open()
                        break
                    case APMSensorsComponentController.CalTypeOffboardCompass:
                        rebootDialog.title = qsTr("Compass calibration complete")
                        rebootDialog.open()
                        break
                    case APMSensorsComponentController.CalTypeOnboardCompass:
                        sensorsSetup._singleCompassSettingsComponentShowPriority = true
                        onboardResultDialog.open()
                        break
                    }
                }
            }

            APMSensorParams {
                id:                     sensorParams
                factPanelController:    controller
            }

            VntPalette { id: vntPal; colorGroupEnabled: sensorsSetup.enabled }

            function showMessage(title, text) {
                messageDialog.title = title
                messageText.text = text
                messageDialog.open()
            }

            function showConfirm(title, text, action) {
                confirmDialog.title = title
                confirmText.text = text
                confirmDialog._action = action
                confirmDialog.open()
            }

            function showOrientationsDialog(calType) {
                orientationsDialog._calType = calType
                switch (calType) {
                case _calTypeCompass:
                    orientationsDialog.title = qsTr("Calibrate Compass")
                    orientationsDialog._showCompassSettings = true
                    orientationsDialog._helpText = orientationHelpCal
                    _singleCompassSettingsComponentShowPriority = false
                    orientationsDialog.standardButtons = Dialog.Ok | Dialog.Cancel
                    break
                case _calTypeAccel:
                    orientationsDialog.title = qsTr("Calibrate Accelerometer")
                    orientationsDialog._showCompassSettings = false
                    orientationsDialog._helpText = orientationHelpCal
                    orientationsDialog.standardButtons = Dialog.Ok | Dialog.Cancel
                    break
                case _calTypeSet:
                    orientationsDialog.title = qsTr("Sensor Settings")
                    orientationsDialog._showCompassSettings = true
                    orientationsDialog._helpText = orientationHelpSet
                    orientationsDialog.standardButtons = Dialog.Ok
                    break
                }
                orientationsDialog.open()
            }

            function compassLabel(index) {
                var label = qsTr("Compass %1 ").arg(index + 1)
                var bracketOpen = false
                if (sensorParams.compassPrimaryFactAvailable) {
                    label += sensorParams.rgCompassPrimary[index] ? qsTr("(primary") : qsTr("(secondary")
                    bracketOpen = true
                }
                if (sensorParams.rgCompassExternalParamAvailable[index]) {
                    label += bracketOpen ? ", " : "("
                    bracketOpen = true
                    label += sensorParams.rgCompassExternal[index] ? qsTr("external") : qsTr("internal")
                }
                if (bracketOpen) {
                    label += ")"
                }
                return label
            }

            Dialog {
                id:                 messageDialog
                objectName:         "messageDialog"
                modal:              true
                standardButtons:    Dialog.Ok
                width:              ScreenTools.defaultFontPixelWidth * 60
                VntLabel { id: messageText; width: parent.width; wrapMode: Text.WordWrap }
            }

            Dialog {
                id:                 confirmDialog
                objectName:         "confirmDialog"
                modal:              true
                standardButtons:    Dialog.Ok | Dialog.Cancel
                width:              ScreenTools.defaultFontPixelWidth * 60
                property var _action
                onAccepted:         if (_action) _action()
                VntLabel { id: confirmText; objectName: "confirmText"; width: parent.width; wrapMode: Text.WordWrap }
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
                id:                 rebootDialog
                objectName:         "rebootDialog"
                modal:              true
                standardButtons:    Dialog.Ok
                width:              ScreenTools.defaultFontPixelWidth * 60
                Column {
                    width:      parent.width
                    spacing:    sensorsSetup._margins
                    VntLabel { width: parent.width; wrapMode: Text.WordWrap; text: sensorsSetup._rebootText }
                    VntButton {
                        text:       qsTr("Reboot Vehicle")
                        onClicked: {
                            if (sensorsSetup._vehicle) sensorsSetup._vehicle.rebootVehicle()
                            rebootDialog.close()
                        }
                    }
                }
            }

            Dialog {
                id:                 compassMotDialog
                objectName:         "compassMotDialog"
                title:              qsTr("CompassMot - Compass Motor Interference Calibration")
                modal:              true
                standardButtons:    Dialog.Ok | Dialog.Cancel
                width:              sensorsSetup.width * 0.9
                onAccepted:         controller.calibrateMotorInterference()
                Column {
                    width:      parent.width
                    spacing:    sensorsSetup._margins
                    VntLabel {
                        width:      parent.width
                        wrapMode:   Text.WordWrap
                        text:       qsTr("This is recommended for vehicles that have only an internal compass and on vehicles where there is significant interference on the compass from the motors, power wires, etc. ") +
                                    qsTr("CompassMot only works well if you have a battery current monitor because the magnetic interference is linear with current drawn. ") +
                                    qsTr("It is technically possible to set-up CompassMot using throttle but this is not recommended.")
                    }
                    VntLabel {
                        width:      parent.width
                        wrapMode:   Text.WordWrap
                        text:       qsTr("Disconnect your props, flip them over and rotate them one position around the frame. ") +
                                    qsTr("In this configuration they should push the copter down into the ground when the throttle is raised.")
                    }
                    VntLabel { width: parent.width; wrapMode: Text.WordWrap; text: qsTr("Secure the copter (perhaps with tape) so that it does not move.") }
                    VntLabel { width: parent.width; wrapMode: Text.WordWrap; text: qsTr("Turn on your transmitter and keep throttle at zero.") }
                    VntLabel { width: parent.width; wrapMode: Text.WordWrap; text: qsTr("Click Ok to start CompassMot calibration.") }
                }
            }

            // One compass's settings: use, priority and orientation.
            Component {
                id: singleCompassSettingsComponent

                Column {
                    id:         compassSettings
                    objectName: "compassSettings" + index
                    spacing:    sensorsSetup._margins / 2
                    visible:    sensorParams.rgCompassAvailable[index]

                    property int  index
                    readonly property bool _useVisible: sensorParams.rgCompassUseParamAvailable[index] && !sensorParams.rgCompassPrimary[index]
                    readonly property bool _useChecked: sensorParams.rgCompassUseFact[index].value == true
                    readonly property var  _autoRot:    controller.parameterExists(-1, "COMPASS_AUTO_ROT") ? controller.getParameterFact(-1, "COMPASS_AUTO_ROT") : null

                    function selectPriorityfromParams() {
                        var selected = 3
                        var deviceId = sensorParams.rgCompassId[index].rawValue
                        for (var k = 0; k < 3; k++) {
                            if (sensorParams.rgCompassPrio[k].rawValue === deviceId) {
                                selected = k
                                break
                            }
                        }
                        priorityCombo.currentIndex = selected
                    }

                    // The loader sets index after the block is complete: the
                    // choice follows it, or every block would show compass 1's.
                    Component.onCompleted:  selectPriorityfromParams()
                    onIndexChanged:         selectPriorityfromParams()

                    VntLabel { text: sensorsSetup.compassLabel(index) }

                    VntCheckBox {
                        text:       qsTr("Use Compass")
                        visible:    _useVisible
                        checked:    _useChecked
                        onClicked:  sensorParams.rgCompassUseFact[index].value = checked
                    }

                    VntComboBox {
                        id:         priorityCombo
                        objectName: "priorityCombo"
                        width:      sensorsSetup.rotationColumnWidth
                        model:      [ qsTr("Priority 1"), qsTr("Priority 2"), qsTr("Priority 3"), qsTr("Not Set") ]
                        visible:    sensorsSetup._singleCompassSettingsComponentShowPriority && sensorParams.compassPrioFactsAvailable && _useVisible && _useChecked
                        onActivated: {
                            if (index === 3) {
                                compassSettings.selectPriorityfromParams()
                            } else {
                                sensorParams.rgCompassPrio[index].rawValue = sensorParams.rgCompassId[compassSettings.index].rawValue
                            }
                        }
                    }

                    Row {
                        objectName: "orientationRow"
                        spacing:    sensorsSetup._margins
                        visible:    (!_autoRot || _autoRot.rawValue != 2) && sensorParams.rgCompassExternal[index] && sensorParams.rgCompassRotParamAvailable[index]
                        VntLabel { text: qsTr("Orientation:"); anchors.verticalCenter: parent.verticalCenter }
                        VntComboBox {
                            objectName:     "orientationCombo"
                            width:          sensorsSetup.rotationColumnWidth
                            model:          sensorParams.rgCompassRotFact[index].enumStrings
                            currentIndex:   sensorParams.rgCompassRotFact[index].enumIndex
                            onActivated:    sensorParams.rgCompassRotFact[compassSettings.index].enumIndex = index
                        }
                    }
                }
            }

            Dialog {
                id:                 orientationsDialog
                objectName:         "orientationsDialog"
                modal:              true
                standardButtons:    Dialog.Ok | Dialog.Cancel
                width:              ScreenTools.defaultFontPixelWidth * 70
                height:             Math.min(sensorsSetup.height, implicitHeight)

                property int    _calType:               sensorsSetup._calTypeSet
                property bool   _showCompassSettings:   true
                property string _helpText:              sensorsSetup.orientationHelpSet

                onAccepted: {
                    if (_calType === sensorsSetup._calTypeAccel) {
                        controller.calibrateAccel()
                    } else if (_calType === sensorsSetup._calTypeCompass) {
                        controller.calibrateCompass()
                    }
                }

                VntFlickable {
                    anchors.fill:   parent
                    implicitHeight: orientationColumn.height
                    contentHeight:  orientationColumn.height
                    clip:           true

                    Column {
                        id:         orientationColumn
                        width:      parent.width
                        spacing:    sensorsSetup._margins

                        VntLabel { width: parent.width; wrapMode: Text.WordWrap; text: orientationsDialog._helpText }

                        Row {
                            spacing: sensorsSetup._margins
                            readonly property var _fact: controller.parameterExists(-1, "AHRS_ORIENTATION") ? controller.getParameterFact(-1, "AHRS_ORIENTATION") : null
                            VntLabel { text: qsTr("Autopilot Rotation:"); anchors.verticalCenter: parent.verticalCenter }
                            VntComboBox {
                                width:          sensorsSetup.rotationColumnWidth
                                model:          parent._fact ? parent._fact.enumStrings : []
                                currentIndex:   parent._fact ? parent._fact.enumIndex : -1
                                onActivated:    if (parent._fact) parent._fact.enumIndex = index
                            }
                        }

                        Repeater {
                            model: orientationsDialog._showCompassSettings ? 3 : 0
                            Loader {
                                sourceComponent: singleCompassSettingsComponent
                                onLoaded: item.index = index
                            }
                        }

                        Column {
                            spacing:    sensorsSetup._margins / 2
                            visible:    orientationsDialog._showCompassSettings && sensorsSetup._vehicle && sensorsSetup._vehicle.sub
                            readonly property var _autoDec: controller.parameterExists(-1, "COMPASS_AUTODEC") ? controller.getParameterFact(-1, "COMPASS_AUTODEC") : null

                            VntLabel { text: qsTr("Magnetic Declination") }
                            VntCheckBox {
                                id:         manualDeclination
                                text:       qsTr("Manual Magnetic Declination")
                                checked:    parent._autoDec ? parent._autoDec.rawValue == 0 : false
                                onClicked:  if (parent._autoDec) parent._autoDec.rawValue = checked ? 0 : 1
                            }
                            FactTextField {
                                fact:       sensorParams.declinationFact
                                enabled:    manualDeclination.checked
                            }
                        }
                    }
                }
            }

            // After an onboard compass calibration: each compass's fitness.
            Dialog {
                id:                 onboardResultDialog
                objectName:         "onboardResultDialog"
                title:              qsTr("Calibration complete")
                modal:              true
                standardButtons:    Dialog.Ok
                width:              ScreenTools.defaultFontPixelWidth * 70
                height:             Math.min(sensorsSetup.height, implicitHeight)

                VntFlickable {
                    anchors.fill:   parent
                    implicitHeight: resultColumn.height
                    contentHeight:  resultColumn.height
                    clip:           true

                    Column {
                        id:         resultColumn
                        width:      parent.width
                        spacing:    sensorsSetup._margins

                        Repeater {
                            model: 3

                            Column {
                                width:      resultColumn.width
                                spacing:    sensorsSetup._margins / 2
                                visible:    sensorParams.rgCompassAvailable[index] && sensorParams.rgCompassUseFact[index].value == true

                                readonly property real _fitness:   [ controller.compass1CalFitness, controller.compass2CalFitness, controller.compass3CalFitness ][index]
                                readonly property real _scale:     sensorParams.rgCompassExternal[index] ? 1 : 2
                                readonly property real _green:     8 * _scale
                                readonly property real _yellow:    15 * _scale
                                readonly property real _end:       25 * _scale
                                readonly property real _barWidth:  width * 0.8

                                Item {
                                    objectName: "fitnessBar" + index
                                    width:  parent._barWidth
                                    height: ScreenTools.defaultFontPixelHeight

                                    Row {
                                        anchors.verticalCenter: parent.verticalCenter
                                        Rectangle { objectName: "fitnessGreen";  width: parent.parent.width * _green / _end;              height: ScreenTools.defaultFontPixelHeight / 2; color: "green" }
                                        Rectangle { objectName: "fitnessYellow"; width: parent.parent.width * (_yellow - _green) / _end;  height: ScreenTools.defaultFontPixelHeight / 2; color: "yellow" }
                                        Rectangle { objectName: "fitnessRed";    width: parent.parent.width * (_end - _yellow) / _end;    height: ScreenTools.defaultFontPixelHeight / 2; color: "red" }
                                    }
                                    Rectangle {
                                        objectName:     "fitnessDot"
                                        width:          parent.height
                                        height:         width
                                        radius:         width / 2
                                        color:          "white"
                                        border.color:   "black"
                                        x:              parent.width * Math.min(Math.max(_fitness, 0), _end) / _end - width / 2
                                    }
                                }

                                Loader {
                                    sourceComponent: singleCompassSettingsComponent
                                    onLoaded: item.index = index
                                }
                            }
                        }

                        VntLabel {
                            width:      parent.width
                            wrapMode:   Text.WordWrap
                            text:       qsTr("Shown in the indicator bars is the quality of the calibration for each compass.\n\n") +
                                        qsTr("- Green indicates a well functioning compass.\n") +
                                        qsTr("- Yellow indicates a questionable compass or calibration.\n") +
                                        qsTr("- Red indicates a compass which should not be used.\n\n") +
                                        sensorsSetup._rebootText
                        }

                        VntButton {
                            text:       qsTr("Reboot Vehicle")
                            onClicked: {
                                if (sensorsSetup._vehicle) sensorsSetup._vehicle.rebootVehicle()
                                onboardResultDialog.close()
                            }
                        }
                    }
                }
            }

            Column {
                id:         buttonColumn
                objectName: "calButtons"
                spacing:    sensorsSetup._margins
                width:      ScreenTools.defaultFontPixelWidth * 22

                readonly property string _pressureTitle: sensorsSetup._vehicle && sensorsSetup._vehicle.fixedWing ? qsTr("Baro/Airspeed") : qsTr("Pressure")

                IndicatorButton {
                    width:          parent.width
                    text:           qsTr("Accelerometer")
                    indicatorGreen: !controller.accelSetupNeeded
                    onClicked:      sensorsSetup.showOrientationsDialog(sensorsSetup._calTypeAccel)
                }
                IndicatorButton {
                    width:          parent.width
                    text:           qsTr("Compass")
                    indicatorGreen: !controller.compassSetupNeeded
                    onClicked: {
                        if (controller.accelSetupNeeded) {
                            sensorsSetup.showMessage(qsTr("Calibrate Compass"), qsTr("Accelerometer must be calibrated prior to Compass."))
                        } else {
                            sensorsSetup.showOrientationsDialog(sensorsSetup._calTypeCompass)
                        }
                    }
                }
                VntButton {
                    width:      parent.width
                    text:       qsTr("Level Horizon")
                    onClicked: {
                        if (controller.accelSetupNeeded) {
                            sensorsSetup.showMessage(qsTr("Level Horizon"), qsTr("Accelerometer must be calibrated prior to Level Horizon."))
                        } else {
                            sensorsSetup.showConfirm(qsTr("Level Horizon"),
                                                     qsTr("To level the horizon you need to place the vehicle in its level flight position and press Ok."),
                                                     controller.levelHorizon)
                        }
                    }
                }
                VntButton {
                    width:      parent.width
                    text:       qsTr("Gyro")
                    visible:    sensorsSetup._vehicle ? (sensorsSetup._vehicle.multiRotor || sensorsSetup._vehicle.rover || sensorsSetup._vehicle.sub) : false
                    onClicked:  sensorsSetup.showConfirm(qsTr("Calibrate Gyro"),
                                                         qsTr("For Gyroscope calibration you will need to place your vehicle on a surface and leave it still.\n\nClick Ok to start calibration."),
                                                         controller.calibrateGyro)
                }
                VntButton {
                    objectName: "pressureButton"
                    width:      parent.width
                    text:       parent._pressureTitle
                    onClicked: {
                        var fixedWing = sensorsSetup._vehicle && sensorsSetup._vehicle.fixedWing
                        var sub = sensorsSetup._vehicle && sensorsSetup._vehicle.sub
                        sensorsSetup.showConfirm(parent._pressureTitle,
                                                 qsTr("Pressure calibration will set the %1 to zero at the current pressure reading. %2")
                                                     .arg(sub ? qsTr("depth") : qsTr("altitude"))
                                                     .arg(fixedWing ? qsTr("To calibrate the airspeed sensor shield it from the wind. Do not touch the sensor or obstruct any holes during the calibration.") : ""),
                                                 controller.calibratePressure)
                    }
                }
                VntButton {
                    width:      parent.width
                    text:       qsTr("CompassMot")
                    visible:    sensorsSetup._vehicle ? sensorsSetup._vehicle.supportsMotorInterference : false
                    onClicked:  compassMotDialog.open()
                }
                VntButton {
                    width:      parent.width
                    text:       qsTr("Sensor Settings")
                    onClicked:  sensorsSetup.showOrientationsDialog(sensorsSetup._calTypeSet)
                }
            }

            Row {
                id:                 cancelNextRow
                anchors.top:        buttonColumn.bottom
                anchors.topMargin:  sensorsSetup._margins
                spacing:            sensorsSetup._margins

                VntButton {
                    id:         nextButton
                    objectName: "nextButton"
                    text:       qsTr("Next")
                    enabled:    false
                    onClicked:  controller.nextClicked()
                }
                VntButton {
                    id:         cancelButton
                    objectName: "cancelButton"
                    text:       qsTr("Cancel")
                    enabled:    false
                    onClicked:  controller.cancelCalibration()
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
                    objectName: "statusTextArea"
                    width:      parent.width
                    height:     controller.showOrientationCalArea ? ScreenTools.defaultFontPixelHeight * 6 : sensorsSetup.height - progressBar.height - sensorsSetup._margins * 2
                    readOnly:   true
                    wrapMode:   TextEdit.WordWrap
                    text:       sensorsSetup._statusStartText
                    color:      vntPal.text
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

                        readonly property real _sideSize: ScreenTools.defaultFontPixelHeight * 8

                        Repeater {
                            model: [
                                { image: "VehicleDown",       visible: controller.orientationCalDownSideVisible,       done: controller.orientationCalDownSideDone,       inProgress: controller.orientationCalDownSideInProgress,       rotate: controller.orientationCalDownSideRotate },
                                { image: "VehicleLeft",       visible: controller.orientationCalLeftSideVisible,       done: controller.orientationCalLeftSideDone,       inProgress: controller.orientationCalLeftSideInProgress,       rotate: controller.orientationCalLeftSideRotate },
                                { image: "VehicleRight",      visible: controller.orientationCalRightSideVisible,      done: controller.orientationCalRightSideDone,      inProgress: controller.orientationCalRightSideInProgress,      rotate: controller.orientationCalRightSideRotate },
                                { image: "VehicleNoseDown",   visible: controller.orientationCalNoseDownSideVisible,   done: controller.orientationCalNoseDownSideDone,   inProgress: controller.orientationCalNoseDownSideInProgress,   rotate: controller.orientationCalNoseDownSideRotate },
                                { image: "VehicleTailDown",   visible: controller.orientationCalTailDownSideVisible,   done: controller.orientationCalTailDownSideDone,   inProgress: controller.orientationCalTailDownSideInProgress,   rotate: controller.orientationCalTailDownSideRotate },
                                { image: "VehicleUpsideDown", visible: controller.orientationCalUpsideDownSideVisible, done: controller.orientationCalUpsideDownSideDone, inProgress: controller.orientationCalUpsideDownSideInProgress, rotate: controller.orientationCalUpsideDownSideRotate }
                            ]

                            VehicleRotationCal {
                                width:              parent._sideSize
                                height:             width
                                visible:            modelData.visible
                                calValid:           modelData.done
                                calInProgress:      modelData.inProgress
                                calInProgressText:  modelData.rotate ? qsTr("Rotate") : qsTr("Hold Still")
                                imageSource:        "qrc:///qmlimages/" + modelData.image + ".png"
                            }
                        }
                    }
                }
            }
        }
    }
}
