import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The confirmation bar of a guided action: its message, an optional check
// box and the slider that confirms it, or the cancel button.
Rectangle {
    id:             root
    objectName:     "guidedActionConfirm"
    visible:        false
    radius:         _margins
    color:          _vntPal.windowShadeLight
    implicitWidth:  _column.implicitWidth + _margins * 2
    implicitHeight: _column.implicitHeight + _margins * 2

    property var    guidedController
    property var    altitudeSlider
    property string title
    property int    action
    property var    actionData
    property bool   hideTrigger:    false
    property var    mapIndicator
    property alias  message:        _message.text
    property alias  optionText:     _optionCheck.text
    property alias  optionChecked:  _optionCheck.checked

    readonly property real _margins: ScreenTools.defaultFontPixelWidth / 2
    // How long show(false) waits before the bar appears.
    readonly property int  _showDelayMsecs: 1000

    VntPalette { id: _vntPal; colorGroupEnabled: enabled }

    Component.onCompleted: {
        if (guidedController) {
            guidedController.confirmDialog = root
        }
    }
    onGuidedControllerChanged: {
        if (guidedController) {
            guidedController.confirmDialog = root
        }
    }

    onHideTriggerChanged: {
        if (hideTrigger) {
            confirmCancelled()
        }
    }

    function show(immediate) {
        if (immediate) {
            visible = true
        } else {
            _delayTimer.restart()
        }
    }

    function confirmCancelled() {
        if (altitudeSlider) {
            altitudeSlider.visible = false
        }
        visible = false
        hideTrigger = false
        _delayTimer.stop()
        if (mapIndicator) {
            mapIndicator.actionCancelled()
            mapIndicator = undefined
        }
    }

    function _confirmed() {
        visible = false
        var altitudeChange = 0
        if (altitudeSlider && altitudeSlider.visible) {
            altitudeChange = altitudeSlider.getAltitudeChangeValue()
            altitudeSlider.visible = false
        }
        hideTrigger = false
        if (guidedController) {
            guidedController.executeAction(action, actionData, altitudeChange, optionChecked)
        }
        if (mapIndicator) {
            mapIndicator.actionConfirmed()
            mapIndicator = undefined
        }
    }

    Timer {
        id:         _delayTimer
        interval:   root._showDelayMsecs
        repeat:     false
        onTriggered: root.visible = true
    }

    ColumnLayout {
        id:                 _column
        anchors.centerIn:   parent
        spacing:            root._margins

        VntLabel {
            id:                     _message
            objectName:             "confirmMessage"
            Layout.fillWidth:       true
            Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 30
            wrapMode:               Text.WordWrap
            horizontalAlignment:    Text.AlignHCenter
        }

        VntCheckBox {
            id:                 _optionCheck
            Layout.alignment:   Qt.AlignHCenter
            visible:            text !== ""
        }

        RowLayout {
            id:                 _sliderRow
            Layout.alignment:   Qt.AlignHCenter
            spacing:            root._margins

            SliderSwitch {
                id:                     _slider
                objectName:             "confirmSlider"
                confirmText:            qsTr("Slide to confirm")
                Layout.preferredWidth:  Math.max(implicitWidth, ScreenTools.defaultFontPixelWidth * 30)
                onAccept:               root._confirmed()
            }

            Rectangle {
                objectName:             "confirmCancel"
                Layout.preferredWidth:  _slider.height * 0.75
                Layout.preferredHeight: Layout.preferredWidth
                radius:                 width / 2
                color:                  _vntPal.primaryButton

                VntColoredImage {
                    anchors.fill:       parent
                    anchors.margins:    parent.height / 4
                    source:             "/res/XDelete.svg"
                    sourceSize.height:  height
                    color:              _vntPal.text
                }

                MouseArea {
                    anchors.fill:   parent
                    onClicked:      root.confirmCancelled()
                }
            }
        }
    }
}
