import QtQuick 2.15
import QtQuick.Controls 2.15

// Asks for the measurement units on the first run.
Item {
    Label {
        anchors.centerIn: parent
        text:             qsTr("Measurement Units")
    }
}
