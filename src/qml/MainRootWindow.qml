import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// The main window. The application calls the functions below by name to reach
// the user. Until the full user interface exists every message is listed in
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
