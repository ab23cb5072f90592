import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0

// The title of a section of a mission panel, with a line under it.
ColumnLayout {
    property alias text: _label.text
    spacing: 2
    Layout.fillWidth: true
    Layout.topMargin: ScreenTools.defaultFontPixelHeight / 2

    VntLabel { id: _label; font.bold: true; color: "#1ca2fb" }
    Rectangle { Layout.fillWidth: true; height: 1; color: "#1ca2fb"; opacity: 0.5 }
}
