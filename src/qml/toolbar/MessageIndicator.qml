import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The vehicle's status texts: how many arrived, coloured by the worst
// severity among them; the popup lists them and clears them.
ToolIndicator {
    id:         root
    objectName: "messageIndicator"
    caption:    qsTr("Messages")

    readonly property int _count: vehicle ? vehicle.messageCount : 0

    text:   String(_count)
    level:  !vehicle || _count === 0 ? ""
          : vehicle.messageTypeError ? "critical"
          : vehicle.messageTypeWarning ? "warning" : "good"
    popupTitle: qsTr("Vehicle Messages")

    detailComponent: Component {
        ColumnLayout {
            width: ScreenTools.defaultFontPixelWidth * 60

            VntLabel {
                Layout.fillWidth:   true
                visible:            root.vehicle && root.vehicle.latestError !== ""
                wrapMode:           Text.WordWrap
                color:              _errorPal.colorRed
                text:               root.vehicle ? qsTr("Latest error: %1").arg(root.vehicle.latestError) : ""
            }
            VntFlickable {
                Layout.fillWidth:       true
                Layout.preferredHeight: Math.min(_messages.implicitHeight, ScreenTools.defaultFontPixelHeight * 20)
                contentHeight:          _messages.implicitHeight
                clip:                   true

                VntLabel {
                    id:         _messages
                    width:      parent.width
                    wrapMode:   Text.WordWrap
                    // The vehicle's own formatting: status texts escaped, one line each.
                    textFormat: Text.RichText
                    text:       root.vehicle && root.vehicle.messageCount > 0 ? root.vehicle.formattedMessages : qsTr("No messages")
                }
            }
            VntButton {
                Layout.alignment:   Qt.AlignRight
                text:               qsTr("Clear")
                enabled:            root.vehicle && root.vehicle.messageCount > 0
                onClicked:          root.vehicle.clearMessages()
            }
            VntPalette { id: _errorPal }
        }
    }
}
