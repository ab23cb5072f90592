import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// A tuning slider over one parameter of the default component, across the
// parameter's own limits (or from and to when given). The value is written
// when the slider is released. Nothing is shown for a missing parameter.
ColumnLayout {
    id: root

    property var    factController
    property string parameter
    property string title
    property real   from:   fact && isFinite(fact.min) ? fact.min : 0
    property real   to:     fact && isFinite(fact.max) ? fact.max : 1

    readonly property var fact: factController && factController.parameterExists(-1, parameter) ? factController.getParameterFact(-1, parameter) : null

    visible: !!fact

    VntLabel {
        text:           root.title + (root.fact ? ": " + root.fact.valueString + " " + root.fact.units : "")
        font.family:    ScreenTools.demiboldFontFamily
    }
    VntSlider {
        objectName:             "slider_" + root.parameter
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 40
        from:                   root.from
        to:                     root.to
        value:                  root.fact ? root.fact.value : 0
        live:                   false
        onMoved: {
            if (root.fact) {
                root.fact.value = value
            }
        }
    }
}
