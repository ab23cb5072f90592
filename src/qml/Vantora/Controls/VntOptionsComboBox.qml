import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Templates 2.15 as T

import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// A box whose drop list holds check items. An entry with a fact writes 1 or
// 0 into it; an entry without one reports itemClicked(index). After a click
// the box shows the clicked entry for 1500 ms, then its label again.
T.ComboBox {
    id:             control
    padding:        ScreenTools.comboBoxPadding
    font.pointSize: ScreenTools.defaultFontPointSize
    font.family:    ScreenTools.normalFontFamily
    implicitWidth:  Math.max(ScreenTools.implicitComboBoxWidth, _label.implicitWidth + padding * 2)
    implicitHeight: ScreenTools.implicitComboBoxHeight

    property string labelText: qsTr("Options")

    signal itemClicked(int index)

    property string _flashText:    ""
    property bool   _flashChecked: false

    VntPalette { id: _vntPal; colorGroupEnabled: control.enabled }

    function _checked(entry) {
        if (entry.fact) {
            var value = entry.fact.value
            return typeof value === "boolean" ? value : value !== 0
        }
        return entry.checked ? true : false
    }

    Timer {
        id:          _flashTimer
        interval:    1500
        onTriggered: control._flashText = ""
    }

    delegate: CheckDelegate {
        width:      control.width
        height:     modelData.visible === false ? 0 : implicitHeight
        visible:    modelData.visible !== false
        enabled:    modelData.enabled !== false
        text:       modelData.text
        checked:    control._checked(modelData)

        // The style draws the entry in the desktop's palette: black text on
        // the box's dark window in the dark theme. The station's colours instead.
        palette.text:       _vntPal.text
        palette.base:       _vntPal.window
        palette.light:      _vntPal.windowShade
        palette.midlight:   _vntPal.windowShadeLight
        palette.mid:        _vntPal.text
        palette.highlight:  _vntPal.buttonHighlight

        onClicked: {
            if (modelData.fact) {
                modelData.fact.value = checked ? 1 : 0
            } else {
                control.itemClicked(index)
            }
            control._flashText = modelData.text
            control._flashChecked = checked
            _flashTimer.restart()
            control.popup.close()
        }
    }

    contentItem: Text {
        id:                 _label
        text:               control._flashText !== ""
                            ? control._flashText + (control._flashChecked ? " \u2713" : "")
                            : control.labelText
        textFormat:         Text.PlainText
        font:               control.font
        color:              _vntPal.text
        verticalAlignment:  Text.AlignVCenter
    }

    background: Rectangle {
        color:          _vntPal.window
        border.color:   "#999"
        border.width:   control.enabled ? 1 : 0
    }

    popup: T.Popup {
        y:      control.height
        width:  control.width
        implicitHeight: contentItem.implicitHeight

        contentItem: ListView {
            clip:           true
            implicitHeight: contentHeight
            model:          control.popup.visible ? control.delegateModel : null
        }

        background: Rectangle {
            color:          _vntPal.window
            border.color:   _vntPal.text
        }
    }
}
