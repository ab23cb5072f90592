import QtQuick 2.15
import QtQuick.Controls 2.15

// The offline maps page.
Item {
    Label {
        anchors.centerIn: parent
        text:             qsTr("Offline Maps")
    }
}
