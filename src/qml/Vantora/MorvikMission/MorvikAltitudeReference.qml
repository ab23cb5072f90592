import QtQuick 2.15

import Vantora.Controls 1.0

import "MorvikMissionText.js" as MissionText

// Under a route altitude: what it is measured from, when that is not home
// (a route kept as the vehicle held it). Takes no room above home.
VntLabel {
    // The MAVLink frame the altitude is flown in.
    property int frame: 3

    text:           MissionText.altitudeReference(frame)
    visible:        text !== ""
    font.italic:    true
}
