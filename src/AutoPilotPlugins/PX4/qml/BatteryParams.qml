import QtQuick 2.15

// The parameters of one battery, "BAT<n>_..." for battery n, or the
// unindexed "BAT_..." names when batteryIndex is 0. Missing parameters are
// null (and reported once by the controller).
QtObject {
    property var factController
    property int batteryIndex: 1

    readonly property string _prefix: batteryIndex > 0 ? "BAT" + batteryIndex + "_" : "BAT_"

    function _fact(name) {
        return factController && factController.parameterExists(-1, _prefix + name) ? factController.getParameterFact(-1, _prefix + name) : null
    }

    readonly property var source:           _fact("SOURCE")
    readonly property var cells:            _fact("N_CELLS")
    readonly property var chargedVoltage:   _fact("V_CHARGED")
    readonly property var emptyVoltage:     _fact("V_EMPTY")
    readonly property var loadDrop:         _fact("V_LOAD_DROP")
    readonly property var voltageDivider:   _fact("V_DIV")
    readonly property var ampsPerVolt:      _fact("A_PER_V")

    readonly property int  cellCount:   cells ? cells.value : 0
    readonly property real maxVoltage:  chargedVoltage ? cellCount * chargedVoltage.value : 0
    readonly property real minVoltage:  emptyVoltage ? cellCount * emptyVoltage.value : 0
    // The empty voltage less the drop under full load, for the whole pack.
    readonly property real compensatedMinVoltage: emptyVoltage ? cellCount * (emptyVoltage.value - (loadDrop ? loadDrop.value : 0)) : 0
}
