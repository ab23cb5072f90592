import QtQuick 2.15
import QtQuick.Controls 2.15

// Asks for the vehicle to plan for without a connection on the first run.
Item {
    Label {
        anchors.centerIn: parent
        text:             qsTr("Vehicle Information")
    }
}
