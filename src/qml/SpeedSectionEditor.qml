import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.ScreenTools 1.0

// The speed section of a plan item: each speed is changed only when checked.
ColumnLayout {
    id: root

    property var section

    visible: section !== null && section !== undefined && section.available

    SectionHeader {
        id:                 _header
        text:               qsTr("Vehicle Speed")
        Layout.fillWidth:   true
    }

    GridLayout {
        columns:            2
        visible:            _header.checked
        Layout.fillWidth:   true

        VntCheckBox {
            objectName: "specifyFlightSpeed"
            text:       qsTr("Flight speed")
            checked:    root.section ? root.section.specifyFlightSpeed : false
            onClicked:  root.section.specifyFlightSpeed = checked
        }
        FactTextField {
            fact:               root.section ? root.section.flightSpeed : null
            enabled:            root.section ? root.section.specifyFlightSpeed : false
            showUnits:          true
            Layout.fillWidth:   true
        }

        VntCheckBox {
            text:       qsTr("Climb speed")
            checked:    root.section ? root.section.specifyClimbSpeed : false
            onClicked:  root.section.specifyClimbSpeed = checked
        }
        FactTextField {
            fact:               root.section ? root.section.climbSpeed : null
            enabled:            root.section ? root.section.specifyClimbSpeed : false
            showUnits:          true
            Layout.fillWidth:   true
        }

        VntCheckBox {
            text:       qsTr("Descent speed")
            checked:    root.section ? root.section.specifyDescentSpeed : false
            onClicked:  root.section.specifyDescentSpeed = checked
        }
        FactTextField {
            fact:               root.section ? root.section.descentSpeed : null
            enabled:            root.section ? root.section.specifyDescentSpeed : false
            showUnits:          true
            Layout.fillWidth:   true
        }
    }
}
