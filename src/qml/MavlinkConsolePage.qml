import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Controllers 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The MAVLink console page: the vehicle's system shell as rich text, with the
// command typed after the prompt.
AnalyzePage {
    id:                 root
    pageName:           qsTr("Mavlink Console")
    pageDescription:    qsTr("Mavlink Console provides a connection to the vehicle's system shell.")

    readonly property string _prompt: "> "

    MavlinkConsoleController { id: conController; objectName: "consoleController" }
    VntPalette { id: _vntPal }

    // The controller's text has no change signal: re-read it when the rows
    // change. The controller hands what arrived to its rows once per frame,
    // so this runs at most once a frame however fast the shell talks.
    property string _consoleText: ""
    function _reload() {
        _consoleText = conController.text
    }
    Connections {
        target:         conController
        function onDataChanged()    { root._reload() }
        function onRowsInserted()   { root._reload() }
        function onRowsRemoved()    { root._reload() }
        function onModelReset()     { root._reload() }
    }

    pageComponent: Component {
        ColumnLayout {
            Rectangle {
                color:              _vntPal.windowShade
                Layout.fillWidth:   true
                Layout.fillHeight:  true

                Flickable {
                    id:                 _flick
                    anchors.fill:       parent
                    anchors.margins:    ScreenTools.defaultFontPixelWidth / 2
                    contentHeight:      _textArea.height
                    clip:               true
                    onContentHeightChanged: contentY = Math.max(0, contentHeight - height)

                    TextEdit {
                        id:             _textArea
                        objectName:     "consoleText"
                        width:          _flick.width
                        readOnly:       true
                        selectByMouse:  true
                        textFormat:     TextEdit.RichText
                        // The prompt and the typed command follow the last
                        // row, the one the shell writes to next.
                        wrapMode:       TextEdit.WrapAnywhere
                        color:          _vntPal.text
                        font.family:    ScreenTools.fixedFontFamily
                        font.pointSize: ScreenTools.defaultFontPointSize
                        text:           root._consoleText + root._prompt.replace(" ", "&nbsp;") + _commandField.text.replace(/&/g, "&amp;").replace(/</g, "&lt;")

                        MouseArea {
                            anchors.fill:       parent
                            acceptedButtons:    Qt.RightButton
                            onClicked:          _contextMenu.popup()
                        }
                        VntMenu {
                            id: _contextMenu
                            VntMenuItem {
                                text:           qsTr("Copy")
                                onTriggered:    _textArea.copy()
                            }
                            VntMenuItem {
                                text:           qsTr("Paste")
                                onTriggered:    _commandField.text = conController.handleClipboard(_commandField.text)
                            }
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                VntTextField {
                    id:                 _commandField
                    objectName:         "commandField"
                    placeholderText:    qsTr("Enter Commands here...")
                    focus:              true
                    Layout.fillWidth:   true
                    Keys.onUpPressed:   text = conController.historyUp(text)
                    Keys.onDownPressed: text = conController.historyDown(text)
                    onAccepted: {
                        conController.sendCommand(text)
                        text = ""
                    }
                }
                VntButton {
                    objectName: "sendButton"
                    text:       qsTr("Send")
                    onClicked: {
                        conController.sendCommand(_commandField.text)
                        _commandField.text = ""
                    }
                }
            }
        }
    }
}
