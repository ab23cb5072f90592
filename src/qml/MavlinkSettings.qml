import QtQuick 2.15
import QtQuick.Controls 2.15

// The MAVLink settings page.
Item {
    Label {
        anchors.centerIn: parent
        text:             qsTr("MAVLink")
    }
}
