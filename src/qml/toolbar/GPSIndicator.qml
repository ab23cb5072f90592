import QtQuick 2.15

import "IndicatorText.js" as IndicatorText

// The vehicle's first GPS: fix type and satellite count.
ToolIndicator {
    id:         root
    objectName: "gpsIndicator"
    caption:    qsTr("GPS")

    property var gps: vehicle ? vehicle.gps : null

    readonly property var  _lock:  gps ? gps.lock.rawValue : 0
    readonly property var  _count: gps ? gps.count.rawValue : 0

    text:   IndicatorText.gpsFixText(_lock) + " " + (_count > 0 ? _count : 0)
    level:  IndicatorText.gpsFixLevel(_lock)
    popupTitle: qsTr("GPS Status")
    detailRows: popup.opened && gps ? [
        [qsTr("Fix"),        gps.lock.enumStringValue],
        [qsTr("Satellites"), gps.count.valueString],
        [qsTr("HDOP"),       gps.hdop.valueString],
        [qsTr("VDOP"),       gps.vdop.valueString],
        [qsTr("Course"),     gps.courseOverGround.valueString],
    ] : []
}
