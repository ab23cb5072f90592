import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// Starts and stops simulated vehicles of each firmware kind.
Rectangle {
    id:     root
    color:  _vntPal.window

    readonly property real _margins: ScreenTools.defaultFontPixelHeight

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    VntFlickable {
        anchors.fill:       parent
        anchors.margins:    root._margins
        contentHeight:      _column.height
        contentWidth:       _column.width
        clip:               true

        ColumnLayout {
            id:         _column
            spacing:    root._margins

            VntCheckBox {
                id:     _sendStatusText
                text:   qsTr("Send status text + voice")
            }
            VntButton {
                text:       qsTr("PX4 Vehicle")
                onClicked:  Vantora.startPX4MockLink(_sendStatusText.checked)
            }
            VntButton {
                text:       qsTr("APM ArduCopter Vehicle")
                visible:    Vantora.hasAPMSupport
                onClicked:  Vantora.startAPMArduCopterMockLink(_sendStatusText.checked)
            }
            VntButton {
                text:       qsTr("APM ArduPlane Vehicle")
                visible:    Vantora.hasAPMSupport
                onClicked:  Vantora.startAPMArduPlaneMockLink(_sendStatusText.checked)
            }
            VntButton {
                text:       qsTr("APM ArduSub Vehicle")
                visible:    Vantora.hasAPMSupport
                onClicked:  Vantora.startAPMArduSubMockLink(_sendStatusText.checked)
            }
            VntButton {
                text:       qsTr("APM ArduRover Vehicle")
                visible:    Vantora.hasAPMSupport
                onClicked:  Vantora.startAPMArduRoverMockLink(_sendStatusText.checked)
            }
            VntButton {
                text:       qsTr("Generic Vehicle")
                onClicked:  Vantora.startGenericMockLink(_sendStatusText.checked)
            }
            VntButton {
                text:       qsTr("Stop One MockLink")
                onClicked:  Vantora.stopOneMockLink()
            }
        }
    }
}
