import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0

// The settings of a flight exam: the exam area (the two circle centres and
// their radius), the tolerances, the live values and errors while the exam
// runs, and the start and finish of each subject, both confirmed first.
Flickable {
    id: root

    property var mission
    readonly property var _vehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null

    contentHeight:  _column.height
    clip:           true
    flickableDirection: Flickable.VerticalFlick

    // A field reached by Tab scrolls into view.
    MorvikFocusReveal {
        flickable:  root
        content:    _column
    }

    ColumnLayout {
        id:     _column
        width:  root.width

        MorvikSummaryRow { label: qsTr("Mission type"); value: qsTr("Exam Mission") }

        // The exam area.
        Repeater {
            model: [ { title: qsTr("ClockwiseCircleCenterCoord: "),        first: true },
                     { title: qsTr("CounterClockwiseCircleCenterCoord: "), first: false } ]
            delegate: ColumnLayout {
                readonly property bool first: modelData.first
                readonly property var  coord: root.mission ? (first ? root.mission.coord1 : root.mission.coord2) : QtPositioning.coordinate()
                Layout.fillWidth: true
                MorvikSectionTitle { text: modelData.title }
                MorvikValueField {
                    id: _lon
                    objectName: (first ? "teachCoord1" : "teachCoord2") + "Lon"
                    label: qsTr("Longitude: "); decimals: 7; coordinate: "longitude"
                    value: coord.isValid ? coord.longitude : NaN
                    onEdited: {
                        if (!coord.isValid) {
                            return
                        }
                        var c = QtPositioning.coordinate(coord.latitude, value, coord.altitude)
                        if (first) { root.mission.coord1 = c } else { root.mission.coord2 = c }
                    }
                }
                MorvikValueField {
                    objectName: (first ? "teachCoord1" : "teachCoord2") + "Lat"
                    label: qsTr("Latitude: "); decimals: 7; coordinate: "latitude"
                    value: coord.isValid ? coord.latitude : NaN
                    onEdited: {
                        if (!coord.isValid) {
                            return
                        }
                        var c = QtPositioning.coordinate(value, coord.longitude, coord.altitude)
                        if (first) { root.mission.coord1 = c } else { root.mission.coord2 = c }
                    }
                }
            }
        }
        MorvikValueField { objectName: "teachRadius"; label: qsTr("Radius"); unit: qsTr(" m")
            value: root.mission ? root.mission.radiusBig : NaN; onEdited: root.mission.radiusBig = value }

        // Tolerances.
        MorvikSectionTitle { text: qsTr("Subject1: rotate 360°") }
        MorvikValueField { objectName: "teachRotateHorizontal"; label: qsTr("Horizontal error"); unit: qsTr(" m")
            value: root.mission ? root.mission.rotateHorizontalErr : NaN; onEdited: root.mission.rotateHorizontalErr = value }
        MorvikValueField { objectName: "teachRotateVertical"; label: qsTr("Vertical error"); unit: qsTr(" m")
            value: root.mission ? root.mission.rotateVerticalErr : NaN; onEdited: root.mission.rotateVerticalErr = value }
        MorvikValueField { objectName: "teachRotateRateMin"; label: qsTr("Minimum yaw rate"); unit: "°/s"
            value: root.mission ? root.mission.rotateRateMin : NaN; onEdited: root.mission.rotateRateMin = value }
        MorvikValueField { objectName: "teachRotateRateMax"; label: qsTr("Maximum yaw rate"); unit: "°/s"
            value: root.mission ? root.mission.rotateRateMax : NaN; onEdited: root.mission.rotateRateMax = value }
        RowLayout {
            VntButton { objectName: "teachStartSubject1"; text: qsTr("Start exam"); enabled: root.mission && root.mission.missionMode === 0
                onClicked: _confirm.ask(qsTr("Please confirm begin exam?"), function() { root.mission.missionMode = 1 }) }
        }

        MorvikSectionTitle { text: qsTr("Subject2: circle flight") }
        MorvikValueField { objectName: "teachCircleHorizontal"; label: qsTr("Horizontal error"); unit: qsTr(" m")
            value: root.mission ? root.mission.circleHorizontalErr : NaN; onEdited: root.mission.circleHorizontalErr = value }
        MorvikValueField { objectName: "teachCircleVertical"; label: qsTr("Vertical error"); unit: qsTr(" m")
            value: root.mission ? root.mission.circleVerticalErr : NaN; onEdited: root.mission.circleVerticalErr = value }
        MorvikValueField { objectName: "teachCircleHeading"; label: qsTr("Heading error"); unit: qsTr(" °")
            value: root.mission ? root.mission.circleHeadingErr : NaN; onEdited: root.mission.circleHeadingErr = value }
        MorvikValueField { objectName: "teachCircleSpeedMin"; label: qsTr("Minimum speed"); unit: "m/s"
            value: root.mission ? root.mission.circleSpeedMin : NaN; onEdited: root.mission.circleSpeedMin = value }
        MorvikValueField { objectName: "teachCircleSpeedMax"; label: qsTr("Maximum speed"); unit: "m/s"
            value: root.mission ? root.mission.circleSpeedMax : NaN; onEdited: root.mission.circleSpeedMax = value }
        MorvikValueField { objectName: "teachParallelism"; label: qsTr("Parallelism error"); unit: "%"
            value: root.mission ? root.mission.parallelismErr : NaN; onEdited: root.mission.parallelismErr = value }
        MorvikValueField { objectName: "teachBiasCount"; label: qsTr("Deviations to fail"); decimals: 0
            value: root.mission ? root.mission.biasConfirmCount : NaN; onEdited: root.mission.biasConfirmCount = value }
        RowLayout {
            VntButton { objectName: "teachStartSubject2"; text: qsTr("Start exam"); enabled: root.mission && root.mission.missionMode === 0
                onClicked: _confirm.ask(qsTr("Please confirm begin exam?"), function() { root.mission.missionMode = 2 }) }
        }
        VntButton {
            objectName: "teachFinish"
            Layout.fillWidth: true
            text: qsTr("Finish exam")
            enabled: root.mission && root.mission.missionMode !== 0
            onClicked: _confirm.ask(qsTr("Please confirm finish exam?"), function() { root.mission.finishExam() })
        }

        // Live values.
        MorvikSectionTitle { text: root.mission ? root.mission.examMessge : "" }
        MorvikSummaryRow { label: qsTr("Altitude:"); value: root._vehicle ? root._vehicle.altitudeRelative.rawValue.toFixed(1) + qsTr(" m") : "-" }
        MorvikSummaryRow { label: qsTr("Speed:");    value: root._vehicle ? root._vehicle.groundSpeed.rawValue.toFixed(1) + " m/s" : "-" }
        MorvikSummaryRow { label: qsTr("YawRate:");  value: root._vehicle ? (root._vehicle.yawRate ? root._vehicle.yawRate.rawValue.toFixed(1) : "-") + " deg/s" : "-" }
        MorvikSummaryRow { label: qsTr("Heading:");  value: root._vehicle ? root._vehicle.heading.rawValue.toFixed(0) + qsTr(" °") : "-" }
        MorvikSummaryRow { label: qsTr("Voltage:");  value: root._vehicle && root._vehicle.batteries && root._vehicle.batteries.count > 0 ? root._vehicle.batteries.get(0).voltage.valueString + " V" : "-" }
        MorvikSummaryRow { label: qsTr("AltitudeErr:");        value: root.mission ? root.mission.altitudeRealTimeErr.toFixed(2) + qsTr(" m") : "-" }
        MorvikSummaryRow { label: qsTr("PositionErr:");        value: root.mission ? root.mission.positionRealTimeErr.toFixed(2) + qsTr(" m") : "-" }
        MorvikSummaryRow { label: qsTr("HeadingRealTimeErr:"); value: root.mission ? root.mission.headingRealTimeErr.toFixed(1) + qsTr(" °") : "-" }
    }

    Popup {
        id:                 _confirm
        objectName:         "teachConfirmDialog"
        modal:              true
        focus:              true
        anchors.centerIn:   Overlay.overlay
        padding:            ScreenTools.defaultFontPixelWidth * 2
        background: Rectangle { color: "#222222"; radius: 4; border.color: "orange" }
        property var _action: null
        function ask(text, action) {
            _confirmText.text = text
            _action = action
            open()
        }
        ColumnLayout {
            VntLabel { id: _confirmText; objectName: "teachConfirmText"; color: "white" }
            RowLayout {
                VntButton { objectName: "teachConfirmOk"; text: qsTr("OK"); onClicked: { _confirm.close(); _confirm._action() } }
                VntButton { objectName: "teachConfirmCancel"; text: qsTr("Cancel"); onClicked: _confirm.close() }
            }
        }
    }
}
