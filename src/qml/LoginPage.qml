import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikMission 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The login pop-up: the account server's connection state, the login form
// and the registration form with its SMS verification code. Binds to the
// account service (null while the station has none: the forms stay off).
// It is never taller or wider than the window: in a small window the forms
// scroll (wheel, drag), and a field or button reached by Tab is scrolled
// into view.
Popup {
    id:             root
    objectName:     "LoginPage"
    modal:          true
    focus:          true
    closePolicy:    Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding:        ScreenTools.defaultFontPixelWidth * 2

    property var    manager:        Vantora.userDataManerger
    readonly property bool _ready:  manager !== null && manager !== undefined
    property int    _codeCountdown: 0
    property string _messageText:   ""
    property bool   _messageError:  false

    // The room the window leaves the forms, inside the pop-up's padding.
    readonly property real _roomWidth:  Overlay.overlay ? Overlay.overlay.width - ScreenTools.defaultFontPixelWidth * 2 - leftPadding - rightPadding : _forms.implicitWidth
    readonly property real _roomHeight: Overlay.overlay ? Overlay.overlay.height - ScreenTools.defaultFontPixelHeight * 2 - topPadding - bottomPadding : _forms.implicitHeight

    background: Rectangle {
        color:          _vntPal.window
        border.color:   _vntPal.text
        radius:         ScreenTools.defaultFontPixelWidth / 2
    }

    VntPalette { id: _vntPal }

    function _showMessage(text, error) {
        _messageText = text
        _messageError = error
        _messagePopup.open()
    }

    Connections {
        target:                 root._ready ? root.manager : null
        ignoreUnknownSignals:   true
        function onShowErrorMsg(msg)   { root._showMessage(msg, true) }
        function onShowSuccesMsg(msg)  { root._showMessage(msg, false) }
        function onResetVerfiyCodeSend() { root._codeCountdown = 0 }
    }

    Timer {
        id:         _countdownTimer
        interval:   1000
        repeat:     true
        running:    root._codeCountdown > 0
        onTriggered: root._codeCountdown = Math.max(0, root._codeCountdown - 1)
    }

    Component.onCompleted: {
        if (_ready) {
            manager.loginPage = root.contentItem
        }
    }

    VntFlickable {
        id:                 _scroll
        objectName:         "loginScroll"
        anchors.fill:       parent
        implicitWidth:      Math.min(_forms.implicitWidth, root._roomWidth)
        implicitHeight:     Math.min(_forms.implicitHeight, root._roomHeight)
        contentWidth:       _forms.implicitWidth
        contentHeight:      _forms.implicitHeight
        flickableDirection: Flickable.AutoFlickIfNeeded

        MorvikFocusReveal {
            flickable:  _scroll
            content:    _forms
        }

        RowLayout {
            id:         _forms
            spacing:    ScreenTools.defaultFontPixelWidth * 3

            // Login
            ColumnLayout {
                Layout.alignment:   Qt.AlignTop
                spacing:            ScreenTools.defaultFontPixelHeight / 2
                enabled:            root._ready

                RowLayout {
                    Rectangle {
                        objectName:     "connectionDot"
                        width:          ScreenTools.defaultFontPixelHeight * 0.8
                        height:         width
                        radius:         width / 2
                        color:          root._ready && root.manager.socketIsConnected ? "green" : "red"
                    }
                    VntLabel {
                        text:           qsTr("User login")
                        font.bold:      true
                    }
                    VntLabel {
                        objectName:     "loggedInLabel"
                        text:           qsTr("Logged in")
                        visible:        root._ready && root.manager.isLogin
                    }
                }
                VntLabel { text: qsTr("Account") }
                VntTextField {
                    borderColor:            _vntPal.text
                    objectName:             "accountField"
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 28
                    text:                   root._ready ? root.manager.loginUser.account : ""
                    // Every keystroke: a click on "Login" need not end the editing first.
                    onTextEdited:           if (root._ready) root.manager.loginUser.account = text
                }
                VntLabel { text: qsTr("Password") }
                VntTextField {
                    borderColor:            _vntPal.text
                    objectName:             "passwordField"
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 28
                    echoMode:               TextInput.Password
                    text:                   root._ready ? root.manager.loginUser.key : ""
                    onTextEdited:           if (root._ready) root.manager.loginUser.key = text
                }
                RowLayout {
                    VntCheckBox {
                        text:       qsTr("Remeber")
                        checked:    root._ready && root.manager.remerberAccount
                        onClicked:  root.manager.remerberAccount = checked
                    }
                    VntCheckBox {
                        text:       qsTr("Auto login")
                        checked:    root._ready && root.manager.autoLogin
                        onClicked:  root.manager.autoLogin = checked
                    }
                }
                VntButton {
                    objectName:         "loginButton"
                    Layout.fillWidth:   true
                    text:               root._ready && root.manager.isLogin ? qsTr("Logout") : qsTr("Login")
                    onClicked:          root.manager.loginOrLogoutNow()
                }
                RowLayout {
                    VntButton { text: qsTr("Modification");   onClicked: root.manager.changePassword() }
                    VntButton { text: qsTr("ForgetPassWord"); onClicked: root.manager.findPassword() }
                    VntButton { text: qsTr("CancelAccount");  onClicked: root.manager.cancelAccount() }
                }
            }

            // Registration
            GridLayout {
                Layout.alignment:   Qt.AlignTop
                columns:            2
                rowSpacing:         ScreenTools.defaultFontPixelHeight / 3
                enabled:            root._ready

                readonly property var user: root._ready ? root.manager.registerUser : null
                readonly property real fieldWidth: ScreenTools.defaultFontPixelWidth * 24

                VntLabel { text: qsTr("User register"); font.bold: true; Layout.columnSpan: 2 }

                VntLabel { text: qsTr("Account: ") }
                VntTextField { borderColor: _vntPal.text; Layout.preferredWidth: parent.fieldWidth; text: parent.user ? parent.user.account : "";      onTextEdited: if (parent.user) parent.user.account = text }
                VntLabel { text: qsTr("Name: ") }
                VntTextField { borderColor: _vntPal.text; objectName: "registerNameField"; Layout.preferredWidth: parent.fieldWidth; text: parent.user ? parent.user.nameUser : "";     onTextEdited: if (parent.user) parent.user.nameUser = text }
                VntLabel { text: qsTr("Password: ") }
                VntTextField {
                    id:                     _registerPassword
                    borderColor:            _vntPal.text
                    objectName:             "registerPasswordField"
                    Layout.preferredWidth:  parent.fieldWidth
                    echoMode:               TextInput.Password
                    placeholderText:        qsTr("Lenght >=6")
                }
                VntLabel { text: qsTr("PwConfirm: ") }
                VntTextField {
                    id:                     _registerConfirm
                    borderColor:            _vntPal.text
                    objectName:             "registerConfirmField"
                    Layout.preferredWidth:  parent.fieldWidth
                    echoMode:               TextInput.Password
                }
                VntLabel { text: qsTr("User ID: ") }
                VntTextField { borderColor: _vntPal.text; Layout.preferredWidth: parent.fieldWidth; text: parent.user ? parent.user.iD : "";          onTextEdited: if (parent.user) parent.user.iD = text }
                VntLabel { text: qsTr("Phone: ") }
                VntTextField { borderColor: _vntPal.text; objectName: "registerPhoneField"; Layout.preferredWidth: parent.fieldWidth; text: parent.user ? parent.user.phoneNumber : "";  onTextEdited: if (parent.user) parent.user.phoneNumber = text }
                VntLabel { text: qsTr("Email: ") }
                VntTextField { borderColor: _vntPal.text; Layout.preferredWidth: parent.fieldWidth; text: parent.user ? parent.user.email : "";        onTextEdited: if (parent.user) parent.user.email = text }
                VntLabel { text: qsTr("Address: ") }
                VntTextField { borderColor: _vntPal.text; Layout.preferredWidth: parent.fieldWidth; text: parent.user ? parent.user.nameAddress : "";  onTextEdited: if (parent.user) parent.user.nameAddress = text }
                VntLabel { text: qsTr("Company: ") }
                VntTextField { borderColor: _vntPal.text; Layout.preferredWidth: parent.fieldWidth; text: parent.user ? parent.user.nameCompany : "";  onTextEdited: if (parent.user) parent.user.nameCompany = text }
                VntLabel { text: qsTr("pilotLevel: ") }
                VntComboBox {
                    Layout.preferredWidth:  parent.fieldWidth
                    model:                  parent.user ? parent.user.pilotLicenseLevelList : []
                    currentIndex:           parent.user ? parent.user.pilotLicenseLevel : 0
                    onActivated:            if (parent.user) parent.user.pilotLicenseLevel = index
                }
                VntLabel { text: qsTr("pilotType: ") }
                VntComboBox {
                    Layout.preferredWidth:  parent.fieldWidth
                    model:                  [ qsTr("multiRotor"), qsTr("helicopter"), qsTr("fixedWing"), qsTr("boats/cars") ]
                    objectName:             "pilotTypeCombo"
                    // The profile counts the choices from 1 (1, its first value, is the first choice).
                    currentIndex:           parent.user ? Math.max(0, parent.user.pilotLicenseType - 1) : 0
                    onActivated:            if (parent.user) parent.user.pilotLicenseType = index + 1
                }
                VntLabel { text: qsTr("category: ") }
                VntComboBox {
                    Layout.preferredWidth:  parent.fieldWidth
                    model:                  [ qsTr("training"), qsTr("mapping"), qsTr("farming"), qsTr("eletricity"),
                                              qsTr("inspection"), qsTr("logistics"), qsTr("security"), qsTr("emergency") ]
                    objectName:             "workCategoryCombo"
                    currentIndex:           parent.user ? Math.max(0, parent.user.workCategory - 1) : 0
                    onActivated:            if (parent.user) parent.user.workCategory = index + 1
                }

                // The form is finished from the keyboard too: Tab reaches
                // its buttons (and scrolls them into view), Space presses them.
                VntButton {
                    objectName:         "sendCodeButton"
                    focusPolicy:        Qt.StrongFocus
                    Layout.columnSpan:  2
                    Layout.fillWidth:   true
                    enabled:            root._codeCountdown === 0
                    text:               root._codeCountdown > 0 ? qsTr("send verification msg") + " (" + root._codeCountdown + ")"
                                                                : qsTr("send verification msg")
                    onClicked: {
                        root._codeCountdown = 60
                        root.manager.sendVerifyCode()
                    }
                }
                VntSlider {
                    id:                 _confirmSlider
                    objectName:         "confirmSlider"
                    Layout.columnSpan:  2
                    Layout.fillWidth:   true
                    from:               0
                    to:                 1
                    ToolTip.visible:    hovered
                    ToolTip.text:       qsTr("Slide to confirm")
                    // At its end. The arrow keys step it by tenths, whose
                    // sum stops a rounding error short of 1.
                    readonly property bool confirmed: value >= 0.999
                }
                VntLabel { text: qsTr("Slide to confirm"); Layout.columnSpan: 2; visible: !_confirmSlider.confirmed }
                VntLabel { text: qsTr("Verification Code") }
                VntTextField {
                    borderColor:            _vntPal.text
                    objectName:             "verificationCodeField"
                    Layout.preferredWidth:  parent.fieldWidth
                    text:                   root._ready ? root.manager.verificationCode : ""
                    onTextEdited:           if (root._ready) root.manager.verificationCode = text
                }
                VntButton {
                    objectName:         "registerButton"
                    focusPolicy:        Qt.StrongFocus
                    Layout.columnSpan:  2
                    Layout.fillWidth:   true
                    enabled:            _confirmSlider.confirmed
                    text:               qsTr("Register")
                    onClicked: {
                        if (_registerPassword.text.length < 6) {
                            root._showMessage(qsTr("Error: The password length must be greater than 5"), true)
                        } else if (_registerPassword.text !== _registerConfirm.text) {
                            root._showMessage(qsTr("Error: Password confirm failed! Please re-enter password"), true)
                        } else {
                            root.manager.registerUser.key = _registerPassword.text
                            root.manager.userRegister()
                        }
                        _confirmSlider.value = 0
                    }
                }
            }
        }
    }

    Popup {
        id:             _messagePopup
        objectName:     "loginMessagePopup"
        parent:         Overlay.overlay
        anchors.centerIn: parent
        padding:        ScreenTools.defaultFontPixelWidth * 2
        background: Rectangle { color: _vntPal.windowShade; radius: ScreenTools.defaultFontPixelWidth / 2 }
        RowLayout {
            Image {
                objectName:             "loginMessageImage"
                source:                 root._messageError ? "/res/cross-red.svg" : "/res/tick-green.svg"
                sourceSize.height:      ScreenTools.defaultFontPixelHeight * 1.5
                Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 1.5
                Layout.preferredWidth:  ScreenTools.defaultFontPixelHeight * 1.5
            }
            VntLabel {
                objectName: "loginMessageText"
                text:       root._messageText
            }
        }
    }
}
