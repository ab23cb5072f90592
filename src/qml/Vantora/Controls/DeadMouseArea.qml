import QtQuick 2.15

// Swallows every press, release and wheel event so nothing below receives them.
MouseArea {
    hoverEnabled:       true
    preventStealing:    true
    onPressed:          mouse.accepted = true
    onReleased:         mouse.accepted = true
    onWheel:            wheel.accepted = true
}
