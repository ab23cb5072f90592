import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The plan view's tool bar: a button back to the fly view and the plan's
// indicators (files, transfer to the vehicle, statistics).
Rectangle {
    id:     root
    color:  _vntPal.globalTheme === VntPalette.Light ? Qt.rgba(1, 1, 1, 0.8) : Qt.rgba(0, 0, 0, 0.75)

    property var planMasterController
    property var map

    VntPalette { id: _vntPal }

    Rectangle {
        anchors.left:   parent.left
        anchors.right:  parent.right
        anchors.bottom: parent.bottom
        height:         1
        color:          "black"
        visible:        _vntPal.globalTheme === VntPalette.Light
    }

    RowLayout {
        anchors.fill:           parent
        anchors.rightMargin:    ScreenTools.defaultFontPixelWidth / 2
        anchors.bottomMargin:   1
        spacing:                ScreenTools.defaultFontPixelWidth * 2

        VntToolBarButton {
            objectName:         "flyViewButton"
            Layout.fillHeight:  true
            icon.source:        "/qmlimages/PaperPlane.svg"
            checkable:          false
            onClicked: {
                checked = false
                var window = root.Window.window
                if (window && window.showFlyView) {
                    window.showFlyView()
                }
            }
        }

        Loader {
            id:                 _indicatorsLoader
            Layout.fillWidth:   true
            Layout.fillHeight:  true
            source:             "PlanToolBarIndicators.qml"
            onLoaded: {
                item.planMasterController = Qt.binding(function() { return root.planMasterController })
                item.map = Qt.binding(function() { return root.map })
            }
        }
    }
}
