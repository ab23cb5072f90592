import QtQuick 2.15
import QtQuick.Controls 2.15

// The RTK GPS base station's state in the toolbar.
Item {
    Label {
        anchors.centerIn: parent
        text:             qsTr("RTK")
    }
}
