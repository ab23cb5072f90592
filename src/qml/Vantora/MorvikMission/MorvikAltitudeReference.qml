import QtQuick 2.15

import Vantora.Controls 1.0

import "MorvikMissionText.js" as MissionText

// Under a route altitude: what it is measured from. A route whose heights
// are all above home says nothing, and the label then takes no room at all
// (no blank row under the field); in a route with other references, every
// height names its own, home too.
VntLabel {
    // The MAVLink frame the altitude is flown in.
    property int  frame:    3
    // The route has heights not above home (its heightsAboveHome is false).
    property bool nameHome: false

    text:           MissionText.altitudeReference(frame, nameHome)
    visible:        text !== ""
    font.italic:    true
}
