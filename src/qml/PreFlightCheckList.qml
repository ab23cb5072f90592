import QtQuick 2.15
import QtQuick.Controls 2.15

// The pre-flight checklist.
Item {
    Label {
        anchors.centerIn: parent
        text:             qsTr("Pre-flight checklist")
    }
}
