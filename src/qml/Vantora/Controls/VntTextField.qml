import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A text field that selects all on focus, shows units inside at the right
// and, while focused, an optional "?" help button.
TextField {
    id:                 control
    implicitHeight:     ScreenTools.implicitTextFieldHeight
    font.pointSize:     ScreenTools.defaultFontPointSize
    font.family:        ScreenTools.normalFontFamily
    color:              _vntPal.textFieldText
    rightPadding:       _unitsHelpLayout.width + ScreenTools.defaultFontPixelWidth / 2
    renderType:         ScreenTools.isWindows ? Text.QtRendering : control.renderType

    property bool   showUnits:       false
    property string unitsLabel:      ""
    property string extraUnitsLabel: ""
    property bool   showHelp:        false
    property color  borderColor:     "white"

    signal helpClicked()

    VntPalette { id: _vntPal; colorGroupEnabled: control.enabled }

    function selectAllIfActiveFocus() {
        if (activeFocus) {
            selectAll()
        }
    }

    Component.onCompleted: selectAllIfActiveFocus()
    onActiveFocusChanged:  selectAllIfActiveFocus()
    onEditingFinished: {
        if (ScreenTools.isMobile) {
            focus = false
        }
    }

    background: Item {
        Rectangle {
            anchors.fill:           parent
            anchors.bottomMargin:   -1
            color:                  control.enabled ? "#44ffffff" : "grey"
            opacity:                control.enabled ? 1 : 0.3
        }
        Rectangle {
            anchors.fill:   parent
            color:          "transparent"
            border.width:   1.2
            border.color:   control.borderColor
        }
    }

    RowLayout {
        id:                     _unitsHelpLayout
        anchors.top:            control.top
        anchors.bottom:         control.bottom
        anchors.rightMargin:    ScreenTools.defaultFontPixelWidth / 4
        anchors.right:          control.right
        spacing:                ScreenTools.defaultFontPixelWidth / 4

        VntLabel {
            Layout.alignment:   Qt.AlignVCenter
            text:               control.unitsLabel
            color:              control.color
            visible:            control.showUnits && control.text !== ""
        }
        VntLabel {
            Layout.alignment:   Qt.AlignVCenter
            text:               control.extraUnitsLabel
            color:              control.color
            font.pointSize:     ScreenTools.smallFontPointSize
            visible:            control.showUnits && control.text !== "" && text !== ""
        }
        Rectangle {
            Layout.margins:     2
            Layout.leftMargin:  0
            Layout.rightMargin: 1
            Layout.fillHeight:  true
            width:              _helpLabel.contentWidth * 3
            color:              control.color
            visible:            control.showHelp && control.activeFocus

            VntLabel {
                id:                 _helpLabel
                anchors.centerIn:   parent
                color:              _vntPal.textField
                text:               "?"
            }
            MouseArea {
                anchors.fill:   parent
                preventStealing: true
                onClicked:      control.helpClicked()
            }
        }
    }
}
