import QtQuick 2.15

import Vantora.FactSystem 1.0

import "IndicatorText.js" as IndicatorText

// The quality of the link to the vehicle: the share of messages that
// arrive, or "Comm Lost" while the vehicle is silent; the popup adds the
// telemetry radio's signal strengths when a radio reports them.
ToolIndicator {
    id:         root
    objectName: "linkIndicator"
    caption:    qsTr("Link")

    readonly property var  _linkManager: vehicle ? vehicle.vehicleLinkManager : null
    readonly property bool _lost:        _linkManager ? _linkManager.communicationLost : false
    // The loss share moves with every message: it is read on every second
    // tick of the clock that sends the vehicles' batched values (five times
    // a second, in the frames the other values change in), not per message.
    // The clock stops when nothing changes: the last share is read once it
    // has been still for a while.
    property int _quality: 0
    property int _ticks:   0

    function _readQuality() {
        _quality = vehicle ? IndicatorText.linkQuality(vehicle.mavlinkLossPercent) : 0
    }

    onVehicleChanged:       _readQuality()
    Component.onCompleted:  _readQuality()

    Connections {
        target:     FactGroupClock
        enabled:    root.vehicle !== null
        function onTicked() {
            root._ticks++
            if (root._ticks % 2 === 0) {
                root._readQuality()
            }
            _lastRead.restart()
        }
    }

    Timer {
        id:             _lastRead
        interval:       300
        onTriggered:    root._readQuality()
    }

    text:   _lost ? qsTr("Comm Lost") : _quality + "%"
    level:  vehicle ? IndicatorText.linkLevel(_quality, _lost) : ""
    popupTitle: qsTr("Telemetry Link")
    detailRows: {
        if (!popup.opened || !vehicle) {
            return []
        }
        var rows = []
        var names = _linkManager ? _linkManager.linkNames : []
        var statuses = _linkManager ? _linkManager.linkStatuses : []
        for (var i = 0; i < names.length; i++) {
            rows.push([names[i], statuses[i] ? statuses[i] : qsTr("Connected")])
        }
        rows.push([qsTr("Received"), String(vehicle.mavlinkReceivedCount)])
        rows.push([qsTr("Lost"),     String(vehicle.mavlinkLossCount) + " (" + Number(vehicle.mavlinkLossPercent).toFixed(1) + "%)"])
        if (vehicle.telemetryLRSSI !== 0 || vehicle.telemetryRRSSI !== 0) {
            rows.push([qsTr("Local RSSI"),  vehicle.telemetryLRSSI + " dBm"])
            rows.push([qsTr("Remote RSSI"), vehicle.telemetryRRSSI + " dBm"])
        }
        return rows
    }
}
