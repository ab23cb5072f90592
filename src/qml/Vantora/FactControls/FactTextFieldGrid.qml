import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0

// Labels in the first column and a text field per fact in the second.
GridLayout {
    id:     root
    flow:   GridLayout.TopToBottom
    rows:   factList ? factList.length : 0

    property var factList
    property var factLabels

    Repeater {
        model: root.factList

        VntLabel {
            text: root.factLabels && root.factLabels.length > index ? root.factLabels[index] : modelData.name
        }
    }

    Repeater {
        model: root.factList

        FactTextField {
            Layout.fillWidth:   true
            fact:               modelData
        }
    }
}
