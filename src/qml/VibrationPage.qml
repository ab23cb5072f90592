import QtQuick 2.15
import QtQuick.Controls 2.15

// The vibration page.
Item {
    Label {
        anchors.centerIn: parent
        text:             qsTr("Vibration")
    }
}
