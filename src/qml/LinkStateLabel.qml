import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0

// The state of a configuration's live link as the pages show it: "Connected"
// (green), "Connecting" and "Retrying" with the time of the next attempt and
// the seconds left to it, counting down (orange), or "Not connected".
VntLabel {
    id: root

    // The LinkConfiguration whose link is shown.
    property var config: null
    // Drawn on a highlighted row: the highlight's text colour instead.
    property bool highlighted: false
    property color highlightedColor

    readonly property int _state: config ? config.linkState : 0
    readonly property bool _retrying: _state === 3
    property double _now: Date.now()

    // The seconds left to the next attempt (0 while one is under way).
    function _secondsToRetry() {
        return Math.max(0, Math.ceil((config.nextRetryMsecs - _now) / 1000))
    }

    color: highlighted ? highlightedColor
         : _state === 2 ? _statePal.colorGreen
         : (_state === 3 || _state === 1) ? _statePal.colorOrange
         : _statePal.text
    font.bold: _state !== 0
    text: {
        switch (_state) {
        case 2:
            return qsTr("Connected")
        case 1:
            return qsTr("Connecting")
        case 3:
            var seconds = _secondsToRetry()
            return seconds > 0
                ? qsTr("Retrying, next try at %1 (in %2 s)").arg(Qt.formatTime(new Date(config.nextRetryMsecs), "hh:mm:ss")).arg(seconds)
                : qsTr("Retrying, trying now")
        default:
            return qsTr("Not connected")
        }
    }

    on_RetryingChanged: _now = Date.now()

    Timer {
        interval:   250
        repeat:     true
        running:    root._retrying && root.visible
        onTriggered: root._now = Date.now()
    }

    VntPalette { id: _statePal }
}
