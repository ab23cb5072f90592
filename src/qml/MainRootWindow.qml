import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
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
// name to reach the user. Until the full user interface exists it lists every
// message (application messages and critical vehicle messages, newest at the
// bottom) above the station's console lines, and logs each message to the console.
ApplicationWindow {
    id:         mainWindow
    objectName: "mainWindow"
    title:      "Aerodesk"
    visible:    true
    width:      Math.min(1280, Screen.width)
    height:     Math.min(800, Screen.height)

    // A peer may send messages without end: only the newest are kept.
    readonly property int maxMessages: 1000

    property string criticalVehicleMessage: ""
    property string indicatorMessage:       ""
    property bool   setupToolShown:         false

    function _addMessage(kind, title, text) {
        if (messageModel.count >= maxMessages) {
            messageModel.remove(0, messageModel.count - maxMessages + 1)
        }
        messageModel.append({ "kind": kind, "title": title, "text": text })
    }

    function showMessageDialog(title, text) {
        console.log("Message dialog:", title, "-", text)
        _addMessage("message", title, text)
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
        _addMessage("critical", qsTr("Critical"), text)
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

    ColumnLayout {
        anchors.fill:    parent
        anchors.margins: 10
        spacing:         6

        Rectangle {
            objectName:         "criticalBanner"
            Layout.fillWidth:   true
            Layout.preferredHeight: criticalLabel.implicitHeight + 12
            color:              "#c0392b"
            visible:            mainWindow.criticalVehicleMessage.length > 0

            Label {
                id:              criticalLabel
                anchors.fill:    parent
                anchors.margins: 6
                color:           "white"
                wrapMode:        Text.WordWrap
                text:            mainWindow.criticalVehicleMessage
            }
        }

        Label {
            Layout.fillWidth: true
            visible:          mainWindow.indicatorMessage.length > 0
            text:             mainWindow.indicatorMessage
            wrapMode:         Text.WordWrap
        }

        Label {
            text:      messageList.count > 0 ? qsTr("Messages") : qsTr("No messages")
            font.bold: true
        }

        ListView {
            id:                     messageList
            objectName:             "messageList"
            Layout.fillWidth:       true
            Layout.preferredHeight: parent.height * 0.3
            clip:                   true
            model:                  messageModel
            onCountChanged:         positionViewAtEnd()
            delegate: Label {
                width:    ListView.view.width
                wrapMode: Text.WordWrap
                color:    model.kind === "critical" ? "#c0392b" : palette.windowText
                text:     model.title + ": " + model.text
            }
            ScrollBar.vertical: ScrollBar { }
        }

        Label {
            text:      qsTr("Console")
            font.bold: true
        }

        ListView {
            id:                consoleList
            objectName:        "consoleList"
            Layout.fillWidth:  true
            Layout.fillHeight: true
            clip:              true
            model:             debugMessageModel
            onCountChanged:    positionViewAtEnd()
            delegate: Label {
                width:          ListView.view.width
                elide:          Text.ElideRight
                font.family:    "monospace"
                text:           model.display
            }
            ScrollBar.vertical: ScrollBar { }
        }
    }
}
