import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0

// One line of a mission summary: a name and its value.
RowLayout {
    property string label
    property string value

    VntLabel { text: parent.label; Layout.fillWidth: true }
    VntLabel { text: parent.value; font.bold: true }
}
