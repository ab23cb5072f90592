import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The frame of the two vehicle-setting pages: the title, the tabs, the
// "Read" and "Save" buttons with the outcome of the last read or save, and
// the read of the controller's parameter list whenever the page is shown
// (reads spaced by 3000 ms).
Rectangle {
    id:     _root
    color:  _vntPal.window

    property string title:      ""
    property var    tabs:       []
    property alias  currentTab: _tabBar.currentIndex
    default property alias pages: _stack.data

    readonly property var morvikVehicleSettingController: Vantora.morvikVehicleSettingController
    property string statusText: ""

    function statusFor(category, res) {
        if (category === 0) {
            return res === 1 ? qsTr("read success") : qsTr("read fail !!!")
        }
        return res === 0 ? qsTr("save fail !!!") : qsTr("save success")
    }

    // The fields show the vehicle's values: read now unless a read was
    // asked for less than 3000 ms ago.
    function requestRead() {
        if (!_readSpacing.running && morvikVehicleSettingController) {
            _readSpacing.start()
            morvikVehicleSettingController.readAllParameters(false)
        }
    }

    onVisibleChanged: if (visible) requestRead()
    Component.onCompleted: if (visible) requestRead()

    VntPalette { id: _vntPal }

    Timer { id: _readSpacing; interval: 3000; repeat: false }

    Connections {
        target: _root.morvikVehicleSettingController
        function onParametersStatusChanged(category, res) {
            _root.statusText = _root.statusFor(category, res)
            _statusFade.restart()
        }
    }

    ColumnLayout {
        anchors.fill:       parent
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        spacing:            ScreenTools.defaultFontPixelHeight / 2

        RowLayout {
            Layout.fillWidth: true
            spacing: ScreenTools.defaultFontPixelWidth

            VntLabel {
                objectName:     "pageTitle"
                text:           _root.title
                font.pointSize: ScreenTools.mediumFontPointSize
                font.bold:      true
            }
            Item { Layout.fillWidth: true }
            VntLabel {
                id:         _status
                objectName: "parametersStatus"
                text:       _root.statusText
                // Full strength while it is read, fading only at the end; a
                // green dark enough to read on the light theme's white.
                color:      _root.statusText.indexOf("!!!") >= 0 ? _vntPal.warningText
                            : _vntPal.globalTheme === VntPalette.Light ? "#006b24" : _vntPal.colorGreen
                NumberAnimation on opacity { id: _statusFade; from: 1; to: 0; duration: 4000; easing.type: Easing.InExpo; running: false }
            }
            VntButton {
                objectName: "readButton"
                text:       qsTr("Read")
                onClicked:  if (_root.morvikVehicleSettingController) _root.morvikVehicleSettingController.readAllParameters(true)
            }
            VntButton {
                objectName: "saveButton"
                text:       qsTr("Save")
                onClicked:  if (_root.morvikVehicleSettingController) _root.morvikVehicleSettingController.saveAllParameters()
            }
        }

        VntTabBar {
            id:                 _tabBar
            objectName:         "tabBar"
            Layout.fillWidth:   true
            Repeater {
                model: _root.tabs
                VntTabButton {
                    objectName: "tab_" + modelData
                    text:       modelData
                }
            }
        }

        StackLayout {
            id:                 _stack
            Layout.fillWidth:   true
            Layout.fillHeight:  true
            currentIndex:       _tabBar.currentIndex
        }
    }
}
