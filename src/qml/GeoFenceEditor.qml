import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.ScreenTools 1.0

// The geofence side of the plan editor: new polygon and circle fences in the
// middle of the visible map, the list of fences with inclusion, editing and
// deletion, and the breach return point.
ColumnLayout {
    id:         root
    objectName: "geoFenceEditor"
    spacing:    ScreenTools.defaultFontPixelHeight / 4

    property var geoFenceController
    property var map

    readonly property bool _supported: geoFenceController ? geoFenceController.supported : false

    // The map's edges that panels cover, in pixels.
    property real mapLeftInset:   0
    property real mapRightInset:  0
    property real mapBottomInset: 0
    // New shapes take this share of the free part of the map, in each
    // direction (the controller then keeps three quarters of it).
    readonly property real newShapeShare: 0.6

    // The middle of the part of the map no panel covers.
    function _visibleCorners() {
        if (!map) {
            return null
        }
        var left = Math.min(mapLeftInset, map.width / 2)
        var right = Math.max(left + 1, map.width - mapRightInset)
        var bottom = Math.max(1, map.height - mapBottomInset)
        var cx = (left + right) / 2
        var cy = bottom / 2
        var halfWidth = (right - left) * newShapeShare / 2
        var halfHeight = bottom * newShapeShare / 2
        return { "topLeft": map.toCoordinate(Qt.point(cx - halfWidth, cy - halfHeight), false),
                 "bottomRight": map.toCoordinate(Qt.point(cx + halfWidth, cy + halfHeight), false) }
    }

    SectionHeader {
        text:               qsTr("GeoFence")
        Layout.fillWidth:   true
    }

    VntLabel {
        text:               qsTr("GeoFencing allows you to set a virtual fence around the area you want to fly in.")
        wrapMode:           Text.WordWrap
        font.pointSize:     ScreenTools.smallFontPointSize
        Layout.fillWidth:   true
    }

    VntLabel {
        text:               qsTr("This vehicle does not support GeoFence.")
        visible:            root.geoFenceController && !root.geoFenceController.masterController.offline && !root._supported
        color:              "orange"
        wrapMode:           Text.WordWrap
        Layout.fillWidth:   true
    }

    RowLayout {
        Layout.fillWidth: true
        VntButton {
            objectName:         "addPolygonFence"
            text:               qsTr("Polygon Fence")
            Layout.fillWidth:   true
            onClicked: {
                var corners = root._visibleCorners()
                if (corners) {
                    root.geoFenceController.addInclusionPolygon(corners.topLeft, corners.bottomRight)
                }
            }
        }
        VntButton {
            objectName:         "addCircleFence"
            text:               qsTr("Circular Fence")
            Layout.fillWidth:   true
            onClicked: {
                var corners = root._visibleCorners()
                if (corners) {
                    root.geoFenceController.addInclusionCircle(corners.topLeft, corners.bottomRight)
                }
            }
        }
    }

    SectionHeader {
        text:               qsTr("Polygon Fences")
        Layout.fillWidth:   true
        visible:            _polygonRepeater.count > 0
    }

    Repeater {
        id:     _polygonRepeater
        model:  root.geoFenceController ? root.geoFenceController.polygons : null

        delegate: RowLayout {
            Layout.fillWidth: true
            VntCheckBox {
                text:       qsTr("Inclusion")
                checked:    object.inclusion
                onClicked:  object.inclusion = checked
            }
            VntButton {
                text:       object.interactive ? qsTr("Done") : qsTr("Edit")
                onClicked: {
                    var editing = !object.interactive
                    root.geoFenceController.clearAllInteractive()
                    object.interactive = editing
                }
            }
            Item { Layout.fillWidth: true }
            VntButton {
                objectName: "deletePolygonFence_" + index
                text:       qsTr("Delete")
                onClicked:  root.geoFenceController.deletePolygon(index)
            }
        }
    }

    SectionHeader {
        text:               qsTr("Circular Fences")
        Layout.fillWidth:   true
        visible:            _circleRepeater.count > 0
    }

    Repeater {
        id:     _circleRepeater
        model:  root.geoFenceController ? root.geoFenceController.circles : null

        delegate: ColumnLayout {
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                VntCheckBox {
                    text:       qsTr("Inclusion")
                    checked:    object.inclusion
                    onClicked:  object.inclusion = checked
                }
                VntButton {
                    text:       object.interactive ? qsTr("Done") : qsTr("Edit")
                    onClicked: {
                        var editing = !object.interactive
                        root.geoFenceController.clearAllInteractive()
                        object.interactive = editing
                    }
                }
                Item { Layout.fillWidth: true }
                VntButton {
                    objectName: "deleteCircleFence_" + index
                    text:       qsTr("Delete")
                    onClicked:  root.geoFenceController.deleteCircle(index)
                }
            }
            PlanFactField {
                fact:               object.radius
                label:              qsTr("Radius")
                Layout.fillWidth:   true
            }
        }
    }

    SectionHeader {
        text:               qsTr("Breach Return Point")
        Layout.fillWidth:   true
    }

    RowLayout {
        Layout.fillWidth: true
        VntButton {
            objectName:         "breachReturnButton"
            text:               root.geoFenceController && root.geoFenceController.breachReturnPoint.isValid
                                ? qsTr("Remove") : qsTr("Add Breach Return Point")
            Layout.fillWidth:   true
            onClicked: {
                if (root.geoFenceController.breachReturnPoint.isValid) {
                    root.geoFenceController.breachReturnPoint = QtPositioning.coordinate()
                } else if (root.map) {
                    root.geoFenceController.breachReturnPoint = root.map.center
                }
            }
        }
    }

    PlanFactField {
        fact:               root.geoFenceController ? root.geoFenceController.breachReturnAltitude : null
        label:              qsTr("Altitude")
        visible:            root.geoFenceController ? root.geoFenceController.breachReturnPoint.isValid : false
        Layout.fillWidth:   true
    }
}
