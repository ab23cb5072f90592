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
        _messageModel.append({ "kind": kind, "title": String(title), "text": String(text),
                               "repeats": 1, "receivedMs": _now() })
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

    // The clock of the critical banner and of its repeat window, in ms.
    // Tests replace it.
    property var _now: function() { return Date.now() }

    // How long the critical banner shows a text. The text stays in the
    // notices and the vehicle's messages (whose indicator turns red): the
    // banner only has to catch the eye, long enough to read two lines.
    property int criticalMessageShowMs: 15000
    // A copy of a critical text that arrives within this time of the
    // previous copy joins its line in the notices with a count, whatever
    // came in between: the same window as the vehicle's message list
    // (UASMessageHandler::repeatWindowMs), for the same reasons.
    readonly property int criticalRepeatWindowMs: 60000
    // How many copies of the banner's text arrived while it showed.
    property int criticalVehicleMessageRepeats: 1
    property real _criticalShownAtMs: 0

    // A vehicle repeats its texts, often two in turn ("Auto mission
    // changed, restarted command", "Mission: 8 WP"). A repeat only counts:
    // it takes its earlier line to the end of the notices with "(×N)", and
    // while the banner shows the same text it shows the count there. It
    // neither keeps the banner longer nor brings it back: a text that keeps
    // coming would hold the banner for as long as the vehicle repeats it.
    function showCriticalVehicleMessage(text) {
        console.log("Critical vehicle message:", text)
        text = String(text)
        var nowMs = _now()
        var earlier = -1
        for (var i = _messageModel.count - 1; i >= 0; i--) {
            var line = _messageModel.get(i)
            if (line.kind !== "critical") {
                continue
            }
            // The critical lines are in the order of their newest copies.
            if (nowMs - line.receivedMs > criticalRepeatWindowMs) {
                break
            }
            if (line.text === text) {
                earlier = i
                break
            }
        }
        if (earlier < 0) {
            _addMessage("critical", qsTr("Vehicle"), text)
            criticalVehicleMessage = text
            criticalVehicleMessageRepeats = 1
            _criticalShownAtMs = nowMs
            _criticalTimer.interval = criticalMessageShowMs
            _criticalTimer.restart()
            return true
        }
        var repeats = _messageModel.get(earlier).repeats + 1
        _messageModel.setProperty(earlier, "repeats", repeats)
        _messageModel.setProperty(earlier, "receivedMs", nowMs)
        _messageModel.move(earlier, _messageModel.count - 1, 1)
        if (earlier < _messageDialog.shownIndex) {
            _messageDialog.shownIndex--
        }
        if (criticalVehicleMessage === text) {
            criticalVehicleMessageRepeats = repeats
        }
        return true
    }

    // " (×N)" after a text that came N times, else nothing.
    function _repeatsSuffix(repeats) {
        return repeats > 1 ? qsTr(" (\u00d7%1)").arg(repeats) : ""
    }

    // The banner's time is up (or the timer woke early): it goes, or waits
    // for the rest of its time.
    function _expireCriticalMessage() {
        var leftMs = _criticalShownAtMs + criticalMessageShowMs - _now()
        if (leftMs <= 0) {
            criticalVehicleMessage = ""
        } else {
            _criticalTimer.interval = leftMs
            _criticalTimer.restart()
        }
    }

    Timer {
        id:          _criticalTimer
        objectName:  "criticalMessageTimer"
        onTriggered: mainWindow._expireCriticalMessage()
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

    // The views the tool bar switches between, in its order.
    readonly property var _viewButtons: [
        { name: "fly",      text: qsTr("Fly") },
        { name: "plan",     text: qsTr("Plan") },
        { name: "setup",    text: qsTr("Vehicle Setup") },
        { name: "settings", text: qsTr("Settings") },
        { name: "analyze",  text: qsTr("Analyze") },
    ]

    // The tool bar keeps every control whole. When its row is wider than
    // the window it gives up width by rule, in this order: the indicators
    // break their texts between words onto a second line; then the view
    // buttons fold into one button that names the current view and opens
    // the list of views. A row that fits changes nothing.
    header: Rectangle {
        id:         _toolbar
        objectName: "toolbar"
        height:     ScreenTools.toolbarHeight
        // Full-screen video in the fly view takes the whole window.
        visible:    !(mainWindow.currentView === "fly" && _flyView.videoFullScreen)
        color:      mainWindow.communicationLost ? _vntPal.colorRed : _vntPal.toolbarBackground

        readonly property bool compactIndicators: _rowWidth(false, false) > _row.width
        readonly property bool foldedViews:       _rowWidth(true, false) > _row.width

        // The multi-vehicle selector shows the active vehicle's "Vehicle %1"
        // itself: the plain label would say it twice.
        readonly property bool _selectorShown: {
            for (var i = 0; i < _indicators.count; i++) {
                var loader = _indicators.itemAt(i)
                if (loader && loader.item && loader.item.objectName === "multiVehicleSelector" && loader.item.shown) {
                    return true
                }
            }
            return false
        }

        // The width the row needs with compact indicators or not, with the
        // views folded or not: from widths that do not follow either choice.
        function _rowWidth(compact, folded) {
            var widths = []
            if (folded) {
                widths.push(_viewMenuButton.implicitWidth)
            } else {
                for (var v = 0; v < _viewRepeater.count; v++) {
                    var button = _viewRepeater.itemAt(v)
                    widths.push(button ? button.implicitWidth : 0)
                }
            }
            if (mainWindow.communicationLost) {
                widths.push(_commLostLabel.implicitWidth)
            }
            for (var i = 0; i < _indicators.count; i++) {
                var loader = _indicators.itemAt(i)
                if (loader && loader.item && loader.item.shown) {
                    widths.push(compact ? loader.item.compactWidth : loader.item.fullWidth)
                }
            }
            if (!_selectorShown) {
                widths.push(_vehicleStatus.implicitWidth)
            }
            widths.push(_accountButton.implicitWidth)
            widths.push(_messagesButton.implicitWidth)
            // The empty item that pushes the indicators right takes a
            // spacing of its own.
            var total = _row.spacing * widths.length
            // The layout gives each item whole pixels.
            for (var w = 0; w < widths.length; w++) {
                total += Math.ceil(widths[w])
            }
            return total
        }

        RowLayout {
            id:                 _row
            anchors.fill:       parent
            anchors.leftMargin: ScreenTools.defaultFontPixelWidth / 2
            spacing:            ScreenTools.defaultFontPixelWidth / 2

            Repeater {
                id:     _viewRepeater
                model:  mainWindow._viewButtons
                VntToolBarButton {
                    objectName:         "viewButton_" + modelData.name
                    text:               modelData.text
                    checked:            mainWindow.currentView === modelData.name
                    visible:            !_toolbar.foldedViews
                    Layout.fillHeight:  true
                    onClicked:          mainWindow._showView(modelData.name)
                }
            }

            // The views folded into one: the current one, and a list of all.
            VntToolBarButton {
                id:                 _viewMenuButton
                objectName:         "viewMenuButton"
                text:               mainWindow._viewButtons[Math.max(0, _viewStack.currentIndex)].text + " \u25be"
                checked:            true
                visible:            _toolbar.foldedViews
                Layout.fillHeight:  true
                onClicked:          _viewMenu.opened ? _viewMenu.close() : _viewMenu.open()

                Popup {
                    id:         _viewMenu
                    objectName: "viewMenu"
                    y:          parent.height
                    padding:    0

                    background: Rectangle {
                        color:          _vntPal.toolbarBackground
                        border.color:   _vntPal.text
                    }

                    contentItem: ColumnLayout {
                        spacing: 0
                        Repeater {
                            model: mainWindow._viewButtons
                            VntToolBarButton {
                                objectName:         "viewMenu_" + modelData.name
                                text:               modelData.text
                                checked:            mainWindow.currentView === modelData.name
                                Layout.fillWidth:   true
                                onClicked: {
                                    _viewMenu.close()
                                    mainWindow._showView(modelData.name)
                                }
                            }
                        }
                    }
                }
            }

            Item { Layout.fillWidth: true }

            VntLabel {
                id:                 _commLostLabel
                objectName:         "commLostLabel"
                visible:            mainWindow.communicationLost
                text:               qsTr("Comm Lost")
                font.bold:          true
                color:              _vntPal.alertText
                Layout.alignment:   Qt.AlignVCenter
            }

            Repeater {
                id:         _indicators
                objectName: "toolIndicators"
                model:      mainWindow.toolIndicatorUrls
                Loader {
                    objectName:         "toolIndicator_" + String(modelData).replace(/^.*\//, "").replace(/\.qml$/, "")
                    source:             modelData
                    Layout.fillHeight:  true
                    Layout.preferredWidth: item && item.shown ? item.implicitWidth : 0
                    visible:            item !== null && item.shown
                    onLoaded:           item.compact = Qt.binding(function() { return _toolbar.compactIndicators })
                }
            }

            VntLabel {
                id:                 _vehicleStatus
                objectName:         "vehicleStatus"
                visible:            !_toolbar._selectorShown
                text:               mainWindow.activeVehicle
                                    ? qsTr("Vehicle %1").arg(mainWindow.activeVehicle.id)
                                    : qsTr("Disconnected")
                Layout.alignment:   Qt.AlignVCenter
            }

            VntToolBarButton {
                id:                 _accountButton
                objectName:         "accountButton"
                text:               Vantora.userDataManerger && Vantora.userDataManerger.isLogin ? qsTr("Logged in") : qsTr("Login")
                Layout.fillHeight:  true
                onClicked:          mainWindow.showLoginPopupComponent()
            }

            // The station's own notices; the vehicle's status texts have
            // their own "Messages" indicator with their own count.
            VntToolBarButton {
                id:                 _messagesButton
                objectName:         "messagesButton"
                text:               qsTr("Notices (%1)").arg(_messageModel.count)
                Layout.fillHeight:  true
                onClicked:          _messagesPopup.open()
            }
        }
    }

    // The latest critical vehicle message, in a band of its own above the
    // view: the view moves down while it shows, so that the banner covers
    // none of its labels and controls. It goes after criticalMessageShowMs,
    // or when clicked.
    Rectangle {
        id:                 _criticalBanner
        objectName:         "criticalMessageBanner"
        anchors.top:        parent.top
        anchors.left:       parent.left
        anchors.right:      parent.right
        height:             visible ? _criticalLabel.implicitHeight + ScreenTools.defaultFontPixelHeight : 0
        color:              _vntPal.alertBackground
        border.color:       _vntPal.alertBorder
        visible:            mainWindow.criticalVehicleMessage !== ""
        z:                  Vantora.zOrderTopMost

        Text {
            id:                 _criticalLabel
            objectName:         "criticalMessageText"
            anchors.left:       parent.left
            anchors.right:      parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins:    ScreenTools.defaultFontPixelWidth
            horizontalAlignment: Text.AlignHCenter
            wrapMode:           Text.WordWrap
            maximumLineCount:   3
            elide:              Text.ElideRight
            textFormat:         Text.PlainText
            color:              _vntPal.alertText
            font.pointSize:     ScreenTools.defaultFontPointSize
            font.family:        ScreenTools.normalFontFamily
            // Joined, not filled in: the vehicle's text may hold "%1" itself.
            text:               mainWindow.criticalVehicleMessage + mainWindow._repeatsSuffix(mainWindow.criticalVehicleMessageRepeats)
        }

        MouseArea {
            anchors.fill: parent
            onClicked:    mainWindow.criticalVehicleMessage = ""
        }
    }

    StackLayout {
        id:             _viewStack
        objectName:     "viewStack"
        anchors.top:    _criticalBanner.visible ? _criticalBanner.bottom : parent.top
        anchors.left:   parent.left
        anchors.right:  parent.right
        anchors.bottom: parent.bottom
        currentIndex:   0

        FlyView {
            id: _flyView
            // A route shown over the map is kept below the notice there.
            noticeHeight: _indicator.visible && _indicator._overMap ? _indicator.height : 0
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

    // A short-lived indicator message. Over the fly view it goes where the
    // view says it covers none of its controls (the top of the open map,
    // between the panels), wrapped to that width and cut to the height the
    // view gives it (it keeps a route shown below it in sight); over the
    // other views at the bottom.
    Rectangle {
        id:                 _indicator
        objectName:         "indicatorMessage"
        readonly property var  _area:       _flyView.visible ? _flyView.noticeArea : undefined
        readonly property bool _overMap:    _area !== undefined && _area.width >= ScreenTools.defaultFontPixelWidth * 16 && _flyView.noticeFits
        readonly property real _widest:     _overMap ? _area.width : parent.width - ScreenTools.defaultFontPixelWidth * 2
        x:                  _overMap ? _viewStack.x + _area.x + (_area.width - width) / 2 : (parent.width - width) / 2
        y:                  _overMap ? _viewStack.y + _area.y : parent.height - height - ScreenTools.defaultFontPixelHeight
        width:              Math.min(_indicatorText.advanceWidth + ScreenTools.defaultFontPixelWidth * 2, _widest)
        height:             _indicatorLabel.height + ScreenTools.defaultFontPixelHeight
        radius:             ScreenTools.defaultFontPixelWidth / 2
        color:              _vntPal.windowShade
        visible:            mainWindow.indicatorMessage !== ""
        z:                  Vantora.zOrderTopMost

        // The text's width on one line (the label's own implicit width
        // follows its wrapping, which follows this rectangle's width).
        TextMetrics {
            id:     _indicatorText
            font:   _indicatorLabel.font
            text:   mainWindow.indicatorMessage
        }
        // The height of its lines, for as many as fit.
        FontMetrics {
            id:     _indicatorLines
            font:   _indicatorLabel.font
        }
        VntLabel {
            id:                     _indicatorLabel
            anchors.centerIn:       parent
            width:                  _indicator.width - ScreenTools.defaultFontPixelWidth * 2
            horizontalAlignment:    Text.AlignHCenter
            wrapMode:               Text.WordWrap
            elide:                  Text.ElideRight
            maximumLineCount:       _indicator._overMap
                                    ? Math.max(1, Math.floor((_flyView.noticeMaxHeight - ScreenTools.defaultFontPixelHeight) / _indicatorLines.lineSpacing))
                                    : 1000
            text:                   mainWindow.indicatorMessage
        }
        // A click on the message stays with it: over the map it would add
        // a waypoint or pick a point under the message.
        MouseArea { anchors.fill: parent }
    }

    // Shows the application messages one after the other.
    Popup {
        id:             _messageDialog
        objectName:     "messageDialog"
        modal:          true
        focus:          true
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
                    text:       model.title + ": " + model.text + mainWindow._repeatsSuffix(model.repeats)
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
