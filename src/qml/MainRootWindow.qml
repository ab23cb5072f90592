import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Qt.labs.settings 1.0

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

// The main window: a tool bar that switches between the fly, plan, setup,
// settings and analyze views, and the application's messages. It imports
// every module of the station, so a module that is missing shows as a load
// error. The application calls the message functions below by name.
ApplicationWindow {
    id:         mainWindow
    objectName: "mainWindow"
    title:      Vantora.appName
    visible:    true
    // The screen's available area, or where the window was when it closed last.
    x:          Screen.virtualX
    y:          Screen.virtualY
    width:      Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : 1280
    height:     Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : 800
    // The smallest window the pages are laid out for at the default font:
    // down to it the vendor mission editor's panel clears the mission list
    // and the buttons beside it, and shows every field's whole value.
    minimumWidth:   1024
    minimumHeight:  600
    color:      _vntPal.window

    readonly property var    activeVehicle:   Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property string currentView:     _views[_viewStack.currentIndex]
    readonly property var    flyView:         _flyView
    // The fly view's guided-action controller.
    readonly property var    guidedControllerFlyView: _flyView.guidedController

    property string criticalVehicleMessage: ""
    property string indicatorMessage:       ""
    property bool   setupToolShown:         currentView === "setup"

    readonly property var _views: [ "fly", "plan", "setup", "settings", "analyze" ]

    readonly property var _settingsPages: {
        var pages = Vantora.corePlugin ? Vantora.corePlugin.settingsPages.slice() : []
        var links = { "title": qsTr("Comm Links"), "url": "qrc:/qml/LinkSettings.qml" }
        pages.splice(Math.min(1, pages.length), 0, links)
        return pages
    }

    VntPalette { id: _vntPal }

    // The saved geometry wins over the screen size, unless the options say
    // not to keep it or it would put the window outside every screen.
    Settings {
        id:         _windowState
        category:   "MainWindowState"
        property int savedX:      0
        property int savedY:      0
        property int savedWidth:  0
        property int savedHeight: 0
    }

    readonly property bool _saveWindowPosition: Vantora.corePlugin && Vantora.corePlugin.options
                                                ? Vantora.corePlugin.options.enableSaveMainWindowPosition : true

    Component.onCompleted: {
        if (_saveWindowPosition && _windowState.savedWidth > 200 && _windowState.savedHeight > 150
                && _windowState.savedWidth <= Screen.desktopAvailableWidth + 100
                && _windowState.savedHeight <= Screen.desktopAvailableHeight + 100) {
            x = _windowState.savedX
            y = _windowState.savedY
            width = _windowState.savedWidth
            height = _windowState.savedHeight
        }
    }

    onClosing: {
        if (_saveWindowPosition) {
            _windowState.savedX = x
            _windowState.savedY = y
            _windowState.savedWidth = width
            _windowState.savedHeight = height
        }
    }

    function _showView(name) {
        _viewStack.currentIndex = _views.indexOf(name)
    }

    function showFlyView()      { _showView("fly") }
    function showPlanView()     { _showView("plan") }
    function showSetupView()    { _showView("setup") }
    function showSettingsView() { _showView("settings") }
    function showAnalyzeView()  { _showView("analyze") }
    function showSetupTool() {
        console.log("Show setup tool")
        showSetupView()
    }

    // The account pop-up (login and registration) of the account service.
    function showLoginPopupComponent() {
        var page = _loginPopupComponent.createObject(mainWindow)
        if (page) {
            page.closed.connect(function() { page.destroy() })
            page.open()
        }
        return page
    }

    Component {
        id: _loginPopupComponent
        LoginPage { anchors.centerIn: Overlay.overlay }
    }

    function attemptWindowClose() {
        console.log("Window close requested")
        mainWindow.close()
    }

    // Opens a popup dialog made from component; properties reach the
    // dialog's content as its dialogProperties.
    function showPopupDialogFromComponent(component, properties) {
        var dialog = _popupDialogContainerComponent.createObject(mainWindow, {
            "dialogComponent":  component,
            "dialogProperties": properties === undefined ? {} : properties
        })
        if (dialog) {
            dialog.open()
        }
        return dialog
    }

    // A peer may send messages without end: the list keeps only the newest.
    readonly property int maxMessages: 1000

    function _addMessage(kind, title, text) {
        if (_messageModel.count >= maxMessages) {
            var drop = _messageModel.count - maxMessages + 1
            _messageModel.remove(0, drop)
            _messageDialog.shownIndex = Math.max(-1, _messageDialog.shownIndex - drop)
        }
        _messageModel.append({ "kind": kind, "title": String(title), "text": String(text) })
    }

    // Every message is kept in the message list and the console log; a
    // message dialog shows them one after the other.
    function showMessageDialog(title, text) {
        console.log("Message dialog:", title, "-", text)
        _addMessage("message", title, text)
        _messageDialog.showNext()
        return true
    }

    function showIndicatorMessage(duration, text) {
        console.log("Indicator message:", text)
        indicatorMessage = String(text)
        _indicatorTimer.interval = duration > 0 ? duration : 3000
        _indicatorTimer.restart()
    }

    // A text the vehicle repeats comes again with its count, "text (×N)":
    // it replaces its earlier line in the message list.
    function showCriticalVehicleMessage(text) {
        console.log("Critical vehicle message:", text)
        criticalVehicleMessage = String(text)
        var last = _messageModel.count > 0 ? _messageModel.get(_messageModel.count - 1) : null
        var base = String(text).replace(/ \(\u00d7\d+\)$/, "")
        if (last && last.kind === "critical" && String(last.text).replace(/ \(\u00d7\d+\)$/, "") === base && base !== String(text)) {
            _messageModel.setProperty(_messageModel.count - 1, "text", String(text))
        } else {
            _addMessage("critical", qsTr("Vehicle"), text)
        }
        return true
    }

    ListModel { id: _messageModel }

    Timer {
        id:          _indicatorTimer
        onTriggered: indicatorMessage = ""
    }

    Component {
        id: _popupDialogContainerComponent
        VntPopupDialogContainer { }
    }

    // True while every link of the active vehicle is silent.
    readonly property bool communicationLost: activeVehicle !== null && activeVehicle.vehicleLinkManager !== null
                                              && activeVehicle.vehicleLinkManager.communicationLost

    // The tool-bar indicators: the active vehicle's mode and tool indicators,
    // then the station's own. The flight mode and the armed state are always
    // shown for a vehicle, also when its firmware's list leaves them out.
    readonly property var toolIndicatorUrls: {
        var urls = []
        function add(url) {
            var text = String(url)
            if (text !== "" && urls.indexOf(text) < 0) {
                urls.push(text)
            }
        }
        if (activeVehicle) {
            add("qrc:/toolbar/ModeIndicator.qml")
            add("qrc:/toolbar/ArmedIndicator.qml")
            var modes = activeVehicle.modeIndicators
            for (var i = 0; i < modes.length; i++) {
                add(modes[i])
            }
            var tools = activeVehicle.toolIndicators
            for (var j = 0; j < tools.length; j++) {
                add(tools[j])
            }
        }
        var station = Vantora.corePlugin ? Vantora.corePlugin.toolBarIndicators : []
        for (var k = 0; k < station.length; k++) {
            add(station[k])
        }
        return urls
    }

    header: Rectangle {
        id:         _toolbar
        objectName: "toolbar"
        height:     ScreenTools.toolbarHeight
        // Full-screen video in the fly view takes the whole window.
        visible:    !(mainWindow.currentView === "fly" && _flyView.videoFullScreen)
        color:      mainWindow.communicationLost ? _vntPal.colorRed : _vntPal.toolbarBackground

        RowLayout {
            anchors.fill:       parent
            anchors.leftMargin: ScreenTools.defaultFontPixelWidth / 2
            spacing:            ScreenTools.defaultFontPixelWidth / 2

            Repeater {
                model: [
                    { name: "fly",      text: qsTr("Fly") },
                    { name: "plan",     text: qsTr("Plan") },
                    { name: "setup",    text: qsTr("Vehicle Setup") },
                    { name: "settings", text: qsTr("Settings") },
                    { name: "analyze",  text: qsTr("Analyze") },
                ]
                VntToolBarButton {
                    objectName:         "viewButton_" + modelData.name
                    text:               modelData.text
                    checked:            mainWindow.currentView === modelData.name
                    Layout.fillHeight:  true
                    onClicked:          mainWindow._showView(modelData.name)
                }
            }

            Item { Layout.fillWidth: true }

            VntLabel {
                objectName:         "commLostLabel"
                visible:            mainWindow.communicationLost
                text:               qsTr("Comm Lost")
                font.bold:          true
                color:              _vntPal.alertText
                Layout.alignment:   Qt.AlignVCenter
            }

            Repeater {
                objectName: "toolIndicators"
                model:      mainWindow.toolIndicatorUrls
                Loader {
                    objectName:         "toolIndicator_" + String(modelData).replace(/^.*\//, "").replace(/\.qml$/, "")
                    source:             modelData
                    Layout.fillHeight:  true
                    Layout.preferredWidth: item && item.shown ? item.implicitWidth : 0
                    visible:            item !== null && item.shown
                }
            }

            VntLabel {
                objectName:         "vehicleStatus"
                text:               mainWindow.activeVehicle
                                    ? qsTr("Vehicle %1").arg(mainWindow.activeVehicle.id)
                                    : qsTr("Disconnected")
                Layout.alignment:   Qt.AlignVCenter
            }

            VntToolBarButton {
                objectName:         "accountButton"
                text:               Vantora.userDataManerger && Vantora.userDataManerger.isLogin ? qsTr("Logged in") : qsTr("Login")
                Layout.fillHeight:  true
                onClicked:          mainWindow.showLoginPopupComponent()
            }

            // The station's own notices; the vehicle's status texts have
            // their own "Messages" indicator with their own count.
            VntToolBarButton {
                objectName:         "messagesButton"
                text:               qsTr("Notices (%1)").arg(_messageModel.count)
                Layout.fillHeight:  true
                onClicked:          _messagesPopup.open()
            }
        }
    }

    StackLayout {
        id:             _viewStack
        anchors.fill:   parent
        currentIndex:   0

        FlyView {
            id: _flyView
        }

        Loader {
            objectName: "planViewLoader"
            active:     _viewStack.currentIndex === 1 || item !== null
            source:     "qrc:/qml/PlanView.qml"
        }

        Loader {
            objectName: "setupViewLoader"
            active:     _viewStack.currentIndex === 2 || item !== null
            source:     "qrc:/qml/SetupView.qml"
        }

        Loader {
            objectName:      "settingsViewLoader"
            active:          _viewStack.currentIndex === 3 || item !== null
            sourceComponent: Component {
                // The core plugin's pages, and the links page after its "General" page.
                PageListView {
                    objectName: "settingsPageList"
                    pages:      mainWindow._settingsPages
                }
            }
        }

        Loader {
            objectName:      "analyzeViewLoader"
            active:          _viewStack.currentIndex === 4 || item !== null
            sourceComponent: Component {
                PageListView { objectName: "analyzePageList"; pages: Vantora.corePlugin ? Vantora.corePlugin.analyzePages : [] }
            }
        }
    }

    // The latest critical vehicle message, until dismissed.
    Rectangle {
        objectName:         "criticalMessageBanner"
        anchors.top:        parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin:  ScreenTools.defaultFontPixelHeight
        width:              parent.width * 0.6
        height:             _criticalLabel.implicitHeight + ScreenTools.defaultFontPixelHeight
        radius:             ScreenTools.defaultFontPixelWidth / 2
        color:              _vntPal.alertBackground
        border.color:       _vntPal.alertBorder
        visible:            mainWindow.criticalVehicleMessage !== ""
        z:                  Vantora.zOrderTopMost

        Text {
            id:                 _criticalLabel
            anchors.left:       parent.left
            anchors.right:      parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins:    ScreenTools.defaultFontPixelWidth
            wrapMode:           Text.WordWrap
            textFormat:         Text.PlainText
            color:              _vntPal.alertText
            font.pointSize:     ScreenTools.defaultFontPointSize
            font.family:        ScreenTools.normalFontFamily
            text:               mainWindow.criticalVehicleMessage
        }

        MouseArea {
            anchors.fill: parent
            onClicked:    mainWindow.criticalVehicleMessage = ""
        }
    }

    // A short-lived indicator message at the bottom.
    Rectangle {
        objectName:         "indicatorMessage"
        anchors.bottom:     parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        // Above the fly view's telemetry bar while the fly view shows.
        anchors.bottomMargin: ScreenTools.defaultFontPixelHeight
                              + (_flyView.visible && _flyView.bottomInset !== undefined ? _flyView.bottomInset : 0)
        width:              _indicatorLabel.implicitWidth + ScreenTools.defaultFontPixelWidth * 2
        height:             _indicatorLabel.implicitHeight + ScreenTools.defaultFontPixelHeight
        radius:             ScreenTools.defaultFontPixelWidth / 2
        color:              _vntPal.windowShade
        visible:            mainWindow.indicatorMessage !== ""
        z:                  Vantora.zOrderTopMost

        VntLabel {
            id:                 _indicatorLabel
            anchors.centerIn:   parent
            text:               mainWindow.indicatorMessage
        }
    }

    // Shows the application messages one after the other.
    Popup {
        id:             _messageDialog
        objectName:     "messageDialog"
        modal:          true
        anchors.centerIn: parent
        width:          Math.min(mainWindow.width * 0.6, ScreenTools.defaultFontPixelWidth * 60)
        padding:        ScreenTools.defaultFontPixelWidth
        closePolicy:    Popup.CloseOnEscape

        property int shownIndex: -1

        function showNext() {
            if (opened) {
                return
            }
            for (var i = shownIndex + 1; i < _messageModel.count; i++) {
                if (_messageModel.get(i).kind === "message") {
                    shownIndex = i
                    _messageTitle.text = _messageModel.get(i).title
                    _messageText.text = _messageModel.get(i).text
                    open()
                    return
                }
            }
        }

        onClosed: Qt.callLater(showNext)

        background: Rectangle {
            color:          _vntPal.window
            border.color:   _vntPal.text
            radius:         ScreenTools.defaultFontPixelWidth / 2
        }

        contentItem: ColumnLayout {
            spacing: ScreenTools.defaultFontPixelHeight / 2

            VntLabel {
                id:                 _messageTitle
                font.pointSize:     ScreenTools.mediumFontPointSize
                Layout.fillWidth:   true
                wrapMode:           Text.WordWrap
            }
            VntLabel {
                id:                 _messageText
                Layout.fillWidth:   true
                wrapMode:           Text.WordWrap
            }
            VntButton {
                text:               qsTr("Ok")
                Layout.alignment:   Qt.AlignRight
                onClicked:          _messageDialog.close()
            }
        }
    }

    // Every message of this run.
    Popup {
        id:             _messagesPopup
        objectName:     "messagesPopup"
        x:              parent.width - width - ScreenTools.defaultFontPixelWidth
        y:              ScreenTools.defaultFontPixelHeight
        width:          Math.min(mainWindow.width * 0.5, ScreenTools.defaultFontPixelWidth * 70)
        height:         mainWindow.height * 0.6
        padding:        ScreenTools.defaultFontPixelWidth

        background: Rectangle {
            color:          _vntPal.window
            border.color:   _vntPal.text
            radius:         ScreenTools.defaultFontPixelWidth / 2
        }

        contentItem: ColumnLayout {
            VntLabel {
                text:       qsTr("No notices")
                visible:    _messageModel.count === 0
            }
            VntListView {
                objectName:         "messageList"
                Layout.fillWidth:   true
                Layout.fillHeight:  true
                clip:               true
                spacing:            ScreenTools.defaultFontPixelHeight / 2
                model:              _messageModel
                onCountChanged:     positionViewAtEnd()
                delegate: VntLabel {
                    width:      ListView.view.width
                    wrapMode:   Text.WordWrap
                    color:      model.kind === "critical" ? _vntPal.warningText : _vntPal.text
                    text:       model.title + ": " + model.text
                }
            }
            VntLabel {
                text:       qsTr("Console")
                font.bold:  true
            }
            VntListView {
                objectName:         "consoleList"
                Layout.fillWidth:   true
                Layout.fillHeight:  true
                clip:               true
                model:              debugMessageModel
                onCountChanged:     positionViewAtEnd()
                delegate: VntLabel {
                    width:          ListView.view.width
                    elide:          Text.ElideRight
                    textFormat:     Text.PlainText
                    font.family:    ScreenTools.fixedFontFamily
                    text:           model.display
                }
            }
            VntButton {
                text:               qsTr("Clear")
                Layout.alignment:   Qt.AlignRight
                enabled:            _messageModel.count > 0
                onClicked: {
                    _messageModel.clear()
                    _messageDialog.shownIndex = -1
                    mainWindow.criticalVehicleMessage = ""
                }
            }
        }
    }
}
