import QtQuick 2.15

import "IndicatorText.js" as IndicatorText

// The vehicle's first battery: percent remaining and voltage.
ToolIndicator {
    id:         root
    objectName: "batteryIndicator"
    caption:    qsTr("Battery")

    readonly property var battery: vehicle && vehicle.batteries && vehicle.batteries.count > 0 ? vehicle.batteries.get(0) : null

    readonly property var _percent: battery ? battery.percentRemaining.rawValue : NaN
    readonly property var _voltage: battery ? battery.voltage.rawValue : NaN

    text:   IndicatorText.batteryText(_percent, _voltage)
    level:  battery ? IndicatorText.batteryLevel(_percent, battery.chargeState.rawValue) : ""
    popupTitle: qsTr("Battery Status")
    detailRows: popup.opened && battery ? [
        [qsTr("Remaining"),  battery.percentRemaining.valueString + " " + battery.percentRemaining.units],
        [qsTr("Voltage"),    battery.voltage.valueString + " " + battery.voltage.units],
        [qsTr("Current"),    battery.current.valueString + " " + battery.current.units],
        [qsTr("Consumed"),   battery.mahConsumed.valueString + " " + battery.mahConsumed.units],
        [qsTr("State"),      battery.chargeState.enumStringValue],
    ] : []
}
