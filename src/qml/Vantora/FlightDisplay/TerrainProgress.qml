import QtQuick 2.15

import Vantora.ScreenTools 1.0

// The vehicle's progress along its terrain-following mission. It takes no room
// until the terrain profile of the flown mission is known to the fly view.
Item {
    property var vehicle
    implicitHeight: 0
    visible:        false
}
