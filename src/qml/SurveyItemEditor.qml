import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.ScreenTools 1.0

// Editor of a survey pattern: the camera spacings and distance, the grid
// angle and turnaround, the transect options, the entry corner and the
// figures of the pattern.
Rectangle {
    id: root

    property var missionItem: null

    readonly property var _camera: missionItem ? missionItem.cameraCalc : null

    width:  parent ? parent.width : ScreenTools.defaultFontPixelWidth * 40
    height: _column.height + ScreenTools.defaultFontPixelHeight
    color:  "transparent"

    function _setFactBool(fact, value) {
        if (fact) {
            fact.value = value
        }
    }

    ColumnLayout {
        id:             _column
        anchors.left:   parent.left
        anchors.right:  parent.right
        anchors.top:    parent.top
        anchors.margins: ScreenTools.defaultFontPixelWidth / 2
        spacing:        ScreenTools.defaultFontPixelHeight / 4

        VntLabel {
            Layout.fillWidth: true
            wrapMode:         Text.WordWrap
            visible:          missionItem ? missionItem.wizardMode : false
            text:             qsTr("Draw the survey area on the map, then finish it to build the pattern.")
        }

        GridLayout {
            Layout.fillWidth: true
            columns:          2

            VntLabel { text: qsTr("Altitude") }
            FactTextField { Layout.fillWidth: true; fact: _camera ? _camera.distanceToSurface : null }

            VntLabel { text: qsTr("Spacing") }
            FactTextField { Layout.fillWidth: true; fact: _camera ? _camera.adjustedFootprintSide : null }

            VntLabel { text: qsTr("Trigger distance") }
            FactTextField { Layout.fillWidth: true; fact: _camera ? _camera.adjustedFootprintFrontal : null }

            VntLabel { text: qsTr("Angle") }
            FactTextField { Layout.fillWidth: true; fact: missionItem ? missionItem.gridAngle : null }

            VntLabel { text: qsTr("Turnaround dist") }
            FactTextField { Layout.fillWidth: true; fact: missionItem ? missionItem.turnAroundDistance : null }
        }

        VntCheckBox {
            text:      qsTr("Hover and capture image")
            visible:   missionItem ? missionItem.hoverAndCaptureAllowed : false
            checked:   missionItem ? missionItem.hoverAndCapture.rawValue : false
            onClicked: _setFactBool(missionItem.hoverAndCapture, checked)
        }
        VntCheckBox {
            text:      qsTr("Refly at 90 deg offset")
            checked:   missionItem ? missionItem.refly90Degrees.rawValue : false
            onClicked: _setFactBool(missionItem.refly90Degrees, checked)
        }
        VntCheckBox {
            text:      qsTr("Images in turnarounds")
            checked:   missionItem ? missionItem.cameraTriggerInTurnAround.rawValue : false
            onClicked: _setFactBool(missionItem.cameraTriggerInTurnAround, checked)
        }
        VntCheckBox {
            text:      qsTr("Fly alternate transects")
            checked:   missionItem ? missionItem.flyAlternateTransects.rawValue : false
            onClicked: _setFactBool(missionItem.flyAlternateTransects, checked)
        }
        VntCheckBox {
            text:      qsTr("Split concave polygons")
            checked:   missionItem ? missionItem.splitConcavePolygons.rawValue : false
            onClicked: _setFactBool(missionItem.splitConcavePolygons, checked)
        }

        VntButton {
            text:      qsTr("Rotate Entry Point")
            enabled:   missionItem !== null
            onClicked: missionItem.rotateEntryPoint()
        }

        GridLayout {
            Layout.fillWidth: true
            columns:          2

            VntLabel { text: qsTr("Survey Area") }
            VntLabel { text: missionItem ? missionItem.coveredArea.toFixed(0) + " m²" : "" }

            VntLabel { text: qsTr("Photo Count") }
            VntLabel { text: missionItem ? missionItem.cameraShots : "" }

            VntLabel { text: qsTr("Photo Interval") }
            VntLabel { text: missionItem ? missionItem.timeBetweenShots.toFixed(1) + " " + qsTr("secs") : "" }
        }
    }
}
