import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

import MAVLink 1.0
import org.freedesktop.gstreamer.GLVideoItem 1.0
import Vantora 1.0
import Vantora.Airspace 1.0
import Vantora.AutoPilotPlugin 1.0
import Vantora.Controllers 1.0
import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.FactSystem 1.0
import Vantora.FlightMap 1.0
import Vantora.JoystickManager 1.0
import Vantora.MAVLinkLogManager 1.0
import Vantora.MorvikAirframeType 1.0
import Vantora.MorvikFirmwareUpdateController 1.0
import Vantora.MorvikMapItemManger 1.0
import Vantora.MorvikMissionController 1.0
import Vantora.MorvikRadioController 1.0
import Vantora.MorvikTerrainController 1.0
import Vantora.MorvikUpdateManager 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.MultiVehicleManager 1.0
import Vantora.Palette 1.0
import Vantora.ScreenToolsController 1.0
import Vantora.SettingsManager 1.0
import Vantora.ShapeFileHelper 1.0
import Vantora.Templates 1.0
import Vantora.Vehicle 1.0
import Vantora.VideoManager 1.0
import Vantora.VntMapEngineManager 1.0
import Vantora.VntPositionManager 1.0
import Vantora.FlightDisplay 1.0
import Vantora.ScreenTools 1.0
import Vantora.ArduPilot 1.0
import Vantora.PX4 1.0

// The main window. It imports every module of the station, so a module that is
// missing shows as a load error. The application calls the functions below by
// name to reach the user. Until the full user interface exists every message is listed in
// the window and logged to the console.
ApplicationWindow {
    id:         mainWindow
    objectName: "mainWindow"
    title:      "Aerodesk"
    visible:    true
    width:      Math.min(1280, Screen.width)
    height:     Math.min(800, Screen.height)

    property string criticalVehicleMessage: ""
    property string indicatorMessage:       ""
    property bool   setupToolShown:         false

    function showMessageDialog(title, text) {
        console.log("Message dialog:", title, "-", text)
        messageModel.append({ "kind": "message", "title": title, "text": text })
        return true
    }

    function showIndicatorMessage(duration, text) {
        console.log("Indicator message:", text)
        indicatorMessage = text
        indicatorTimer.interval = duration > 0 ? duration : 3000
        indicatorTimer.restart()
    }

    function showCriticalVehicleMessage(text) {
        console.log("Critical vehicle message:", text)
        criticalVehicleMessage = text
        messageModel.append({ "kind": "critical", "title": qsTr("Critical"), "text": text })
        return true
    }

    function showSetupTool() {
        console.log("Show setup tool")
        setupToolShown = true
    }

    function attemptWindowClose() {
        console.log("Window close requested")
        mainWindow.close()
    }

    ListModel { id: messageModel }

    Timer {
        id:          indicatorTimer
        onTriggered: indicatorMessage = ""
    }

    header: ToolBar {
        Label {
            anchors.verticalCenter: parent.verticalCenter
            leftPadding:            10
            text:                   mainWindow.setupToolShown ? qsTr("Aerodesk - Vehicle Setup") : qsTr("Aerodesk")
            font.bold:              true
        }
    }

    Column {
        anchors.fill:    parent
        anchors.margins: 10
        spacing:         6

        Rectangle {
            width:   parent.width
            height:  criticalLabel.implicitHeight + 12
            color:   "#c0392b"
            visible: mainWindow.criticalVehicleMessage.length > 0

            Label {
                id:                criticalLabel
                anchors.fill:      parent
                anchors.margins:   6
                color:             "white"
                wrapMode:          Text.WordWrap
                text:              mainWindow.criticalVehicleMessage
            }
        }

        Label {
            width:    parent.width
            visible:  mainWindow.indicatorMessage.length > 0
            text:     mainWindow.indicatorMessage
            wrapMode: Text.WordWrap
        }

        ListView {
            width:  parent.width
            height: 400
            clip:   true
            model:  messageModel
            delegate: Label {
                width:    ListView.view.width
                wrapMode: Text.WordWrap
                text:     model.title + ": " + model.text
            }
        }
    }
}
