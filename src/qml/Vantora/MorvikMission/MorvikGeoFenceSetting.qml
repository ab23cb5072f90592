import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0
import Vantora.MorvikMissionController 1.0

// The settings of a geofence mission: new circle and polygon fences around
// the map centre, the lists of both kinds (inclusion or exclusion, radius,
// removal; a click makes one current) and what the vehicle does at a fence.
Flickable {
    id: root

    property var mission
    // Where new fences are placed: the centre of the map.
    property var mapCenter
    property var controller: Vantora.morvikMissionController

    // The default size of a new fence, m.
    readonly property real defaultFenceSize: 100

    contentHeight:  _column.height
    clip:           true
    flickableDirection: Flickable.VerticalFlick

    function _newFenceCenter() {
        if (mapCenter && mapCenter.isValid) {
            return mapCenter
        }
        return mission.fences.count > 0 ? mission.fences.get(0).circleCenter : Vantora.flightMapPosition
    }

    // A field reached by Tab scrolls into view.
    MorvikFocusReveal {
        flickable:  root
        content:    _column
    }

    ColumnLayout {
        id:     _column
        width:  root.width

        MorvikSummaryRow { label: qsTr("Mission type"); value: qsTr("Electric fence") }
        RowLayout {
            VntButton {
                objectName: "fenceAddCircle"
                text:       qsTr("Add circle fence")
                onClicked:  root.mission.createDefaultCircleFence(root._newFenceCenter(), root.defaultFenceSize)
            }
            VntButton {
                objectName: "fenceAddPolygon"
                text:       qsTr("Add polygon fence")
                onClicked:  root.mission.createDefaultPolygonFence(root._newFenceCenter(), root.defaultFenceSize)
            }
        }

        Repeater {
            model: [ { title: qsTr("Circle fences"), type: GeoFenceMission.GeoFenceCircleType },
                     { title: qsTr("Polygon fences"), type: GeoFenceMission.GeoFencePolygonType } ]
            delegate: ColumnLayout {
                readonly property int fenceType: modelData.type
                Layout.fillWidth: true
                MorvikSectionTitle { text: modelData.title }
                Repeater {
                    model: root.mission ? root.mission.fences : null
                    delegate: Rectangle {
                        readonly property var fence: object
                        visible:            fence.geoFenceType === fenceType
                        Layout.fillWidth:   true
                        Layout.preferredHeight: visible ? _fenceRow.implicitHeight + 4 : 0
                        color:              root.mission.currentFenceIndex === index ? "#331ca2fb" : "transparent"
                        MouseArea { anchors.fill: parent; onClicked: root.mission.currentFenceIndex = index }
                        RowLayout {
                            id: _fenceRow
                            anchors.fill: parent
                            VntLabel { text: String(index + 1) }
                            VntCheckBox {
                                objectName: "fenceInclusion_" + index
                                text:       qsTr("Include/Exclude")
                                checked:    fence.inclusion
                                onClicked:  fence.inclusion = checked
                            }
                            MorvikValueField {
                                objectName: "fenceRadius_" + index
                                visible:    fence.geoFenceType === GeoFenceMission.GeoFenceCircleType
                                label:      qsTr("Radius")
                                unit:       qsTr(" m")
                                value:      fence.circleRadius
                                onEdited:   fence.circleRadius = value
                                Layout.fillWidth: true
                            }
                            Item { Layout.fillWidth: true; visible: fence.geoFenceType !== GeoFenceMission.GeoFenceCircleType }
                            VntButton {
                                objectName: "fenceRemove_" + index
                                text:       "X"
                                onClicked:  root.mission.removeFence(index)
                            }
                        }
                    }
                }
            }
        }

        MorvikSectionTitle { text: qsTr("Notes") }
        Repeater {
            model: [ qsTr("In manual flight,drone will auto break and stop when hit a fence"),
                     qsTr("In mission flight,drone will auto return home when hit a fence"),
                     qsTr("In RTL mode, fence will be ignored!") ]
            delegate: VntLabel { text: modelData; wrapMode: Text.WordWrap; Layout.fillWidth: true }
        }
        VntButton {
            objectName: "fenceUpload"
            Layout.fillWidth: true
            text:       qsTr("Upload fence")
            onClicked:  root.controller.sendToVehicle()
        }
    }
}
