import QtQuick 2.15

import Vantora 1.0

// The RTK base station's state, shown only while a base station is connected.
ToolIndicator {
    id:         root
    objectName: "gpsRtkIndicator"
    caption:    qsTr("RTK")

    readonly property var _rtk: Vantora.gpsRtk

    shown:      _rtk !== null && _rtk.connected.rawValue === true
    text:       _rtk && _rtk.valid.rawValue ? qsTr("Ready") : qsTr("Survey-in")
    level:      _rtk && _rtk.valid.rawValue ? "good" : "warning"
    detailRows: popup.opened && _rtk ? [
        [qsTr("Satellites"), _rtk.numSatellites.valueString],
        [qsTr("Duration"),   _rtk.currentDuration.valueString + " s"],
        [qsTr("Accuracy"),   _rtk.currentAccuracy.valueString + " m"],
    ] : []
}
