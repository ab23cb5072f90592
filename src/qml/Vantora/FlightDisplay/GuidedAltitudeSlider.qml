import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The height of a guided action that needs one: the take-off height, or the
// change of height (up or down) from where the vehicle is. Its range keeps
// the result between the fly view's guided minimum and maximum altitudes.
Rectangle {
    id:             root
    objectName:     "guidedAltitudeSlider"
    visible:        false
    width:          ScreenTools.defaultFontPixelWidth * 10
    radius:         ScreenTools.defaultFontPixelWidth / 2
    color:          _vntPal.window
    opacity:        0.9

    // True: the value is a change from the current height.
    property bool relative:       false
    property real currentHeight:  0

    readonly property var  _settings: Vantora.settingsManager ? Vantora.settingsManager.flyViewSettings : null
    readonly property real _min: _settings ? _settings.guidedMinimumAltitude.rawValue : 2
    readonly property real _max: _settings ? _settings.guidedMaximumAltitude.rawValue : 121.92

    function reset(value, isRelative, height) {
        relative = isRelative
        currentHeight = height
        _slider.from = relative ? _min - height : _min
        _slider.to = relative ? _max - height : _max
        _slider.value = Math.max(_slider.from, Math.min(_slider.to, value))
    }

    // The value the action uses, rounded to a tenth of a metre.
    function getAltitudeChangeValue() {
        return Math.round(_slider.value * 10) / 10
    }

    VntPalette { id: _vntPal }

    DeadMouseArea { anchors.fill: parent }

    ColumnLayout {
        anchors.fill:       parent
        anchors.margins:    ScreenTools.defaultFontPixelWidth / 2

        VntLabel {
            Layout.alignment:   Qt.AlignHCenter
            text:               root.relative ? qsTr("Change") : qsTr("Height")
        }
        VntLabel {
            objectName:         "altitudeValue"
            Layout.alignment:   Qt.AlignHCenter
            font.bold:          true
            text:               (root.relative && root.getAltitudeChangeValue() > 0 ? "+" : "")
                                + root.getAltitudeChangeValue().toFixed(1) + " m"
        }
        Slider {
            id:                 _slider
            orientation:        Qt.Vertical
            stepSize:           0.5
            Layout.fillHeight:  true
            Layout.alignment:   Qt.AlignHCenter
        }
    }
}
