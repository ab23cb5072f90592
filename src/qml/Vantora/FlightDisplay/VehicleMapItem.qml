import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.FactSystem 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A vehicle on the map: an arrow at its position pointing along its
// heading, ringed and labelled when it is the active vehicle. Position and
// heading are read on the ticks of the clock that sends the vehicles' batched
// values (at most ten times a second), so a fast telemetry stream does not
// redraw the map at its own rate, and every vehicle moves in the frame the
// instruments change in.
MapQuickItem {
    id:             root
    anchorPoint.x:  _icon.width / 2
    anchorPoint.y:  _icon.height / 2
    z:              active ? Vantora.zOrderVehicles + 1 : Vantora.zOrderVehicles
    visible:        vehicle !== null && _coordinate.isValid

    property var  vehicle: null
    property bool active:  false

    property var  _coordinate:  QtPositioning.coordinate()
    property real _heading:     0
    readonly property bool _lost: vehicle !== null && vehicle.vehicleLinkManager.communicationLost

    coordinate: _coordinate

    // Same values change nothing: the map item ignores an equal coordinate
    // and a real property an equal number.
    function _refresh() {
        if (!vehicle) {
            return
        }
        var c = vehicle.coordinate
        _coordinate = c.isValid ? QtPositioning.coordinate(c.latitude, c.longitude, c.altitude) : QtPositioning.coordinate()
        var h = vehicle.heading.rawValue
        if (!isNaN(h) && Math.abs(h - _heading) >= 0.5) {
            _heading = h
        }
    }

    onVehicleChanged: _refresh()

    Connections {
        target:     FactGroupClock
        enabled:    root.vehicle !== null
        function onTicked() { root._refresh() }
    }

    VntPalette { id: _vntPal }

    sourceItem: Item {
        id:     _icon
        width:  ScreenTools.defaultFontPixelHeight * 2.5
        height: width

        // A click on the vehicle or its name is taken here: the map below
        // would add a waypoint or pick a point under the vehicle. A drag
        // still pans the map (the map takes over a moving press).
        MouseArea { anchors.fill: parent }

        Rectangle {
            objectName:     "activeVehicleRing"
            anchors.fill:   parent
            radius:         width / 2
            color:          "transparent"
            border.color:   _vntPal.mapIndicator
            border.width:   2
            visible:        root.active
        }

        // An arrow along the heading; grey while the link is lost.
        Canvas {
            id:             _arrow
            anchors.fill:   parent
            anchors.margins: parent.width * 0.15
            rotation:       root._heading
            property color fill: root._lost ? _vntPal.colorGrey : (root.active ? _vntPal.mapIndicator : _vntPal.colorOrange)
            onFillChanged:  requestPaint()
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                ctx.beginPath()
                ctx.moveTo(width / 2, 0)
                ctx.lineTo(width, height)
                ctx.lineTo(width / 2, height * 0.75)
                ctx.lineTo(0, height)
                ctx.closePath()
                ctx.fillStyle = fill
                ctx.strokeStyle = "black"
                ctx.lineWidth = 1
                ctx.fill()
                ctx.stroke()
            }
        }

        Rectangle {
            objectName:                 "vehicleNameLabel"
            anchors.top:                parent.bottom
            anchors.horizontalCenter:   parent.horizontalCenter
            width:                      _label.implicitWidth + 6
            height:                     _label.implicitHeight + 2
            radius:                     3
            color:                      "#a0000000"

            Text {
                id:                 _label
                anchors.centerIn:   parent
                color:              "white"
                font.pointSize:     ScreenTools.smallFontPointSize
                text:               root.vehicle ? qsTr("Vehicle %1").arg(root.vehicle.id) : ""
            }
            MouseArea { anchors.fill: parent }
        }
    }
}
