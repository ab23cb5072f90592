import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The fly view's telemetry bar: the operator's value grid with the guided
// action confirmation below it. The grid is locked until double-clicked.
Rectangle {
    id:             root
    width:          _content.width + _toolsMargin * 2
    height:         _content.height + _toolsMargin * 2
    color:          _vntPal.window
    opacity:        0.7
    radius:         ScreenTools.defaultFontPixelWidth / 2

    property var guidedController
    property var altitudeSlider
    // The vehicle is silent: the values are its last ones.
    property bool stale: false
    property real toolsMargin: ScreenTools.defaultFontPixelWidth * 0.75

    readonly property real _toolsMargin: toolsMargin
    readonly property alias valueGrid:   _valueGrid
    readonly property alias confirmBar:  _confirm

    // Two clicks less than this apart unlock the grid.
    readonly property int _unlockMsecs: 800
    property int  _clickCount:    0
    property real _lastClickTime: 0

    VntPalette { id: _vntPal }

    DeadMouseArea { anchors.fill: parent }

    ColumnLayout {
        id:                 _content
        anchors.top:        parent.top
        anchors.left:       parent.left
        anchors.margins:    root._toolsMargin

        VntLabel {
            objectName:         "telemetryStale"
            visible:            root.stale
            Layout.alignment:   Qt.AlignHCenter
            color:              _vntPal.colorRed
            font.bold:          true
            text:               qsTr("Communication lost: last values received")
        }

        HorizontalFactValueGrid {
            id:                     _valueGrid
            opacity:                root.stale ? 0.4 : 1
            objectName:             "telemetryGrid"
            userSettingsGroup:      telemetryBarUserSettingsGroup
            defaultSettingsGroup:   telemetryBarDefaultSettingsGroup

            MouseArea {
                objectName:     "unlockArea"
                anchors.fill:   parent
                visible:        !_valueGrid.settingsUnlocked
                enabled:        visible

                onClicked: {
                    var now = Date.now()
                    if (now - root._lastClickTime < root._unlockMsecs) {
                        root._clickCount++
                        if (root._clickCount >= 2) {
                            root._clickCount = 0
                            _valueGrid.settingsUnlocked = true
                        }
                    } else {
                        root._clickCount = 1
                    }
                    root._lastClickTime = now
                }
            }
        }

        GuidedActionConfirm {
            id:                 _confirm
            Layout.fillWidth:   true
            guidedController:   root.guidedController
            altitudeSlider:     root.altitudeSlider
        }
    }
}
