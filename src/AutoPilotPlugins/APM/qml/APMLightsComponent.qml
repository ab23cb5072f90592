import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.FactControls 1.0
import Vantora.FactSystem 1.0
import Vantora.ScreenTools 1.0

// The two light channels of a submarine: each is driven by the servo output
// (5 to 14) whose SERVOn_FUNCTION is the light's function; choosing another
// output frees the previous one. The joystick's brightness steps below.
SetupPage {
    id:             lightsPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight * 0.5

            FactPanelController { id: controller }

            // ArduPilot's output functions of the two light channels.
            readonly property var _lightFunctions: [ 181, 182 ]
            readonly property int _firstOutput: 5
            readonly property int _lastOutput:  14

            function _fact(name) {
                return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name, false) : null
            }

            // The output whose function is the light's, 0 for none.
            function lightOutput(light) {
                for (var n = _firstOutput; n <= _lastOutput; n++) {
                    var f = _fact("SERVO" + n + "_FUNCTION")
                    if (f && f.rawValue == _lightFunctions[light]) {
                        return n
                    }
                }
                return 0
            }

            // Gives the light to output (0: none), freeing the output it had.
            function setLightOutput(light, output) {
                var current = lightOutput(light)
                if (current !== 0) {
                    _fact("SERVO" + current + "_FUNCTION").rawValue = 0
                }
                if (output !== 0) {
                    var f = _fact("SERVO" + output + "_FUNCTION")
                    if (f) {
                        f.rawValue = _lightFunctions[light]
                    }
                }
            }

            function outputNames() {
                var names = [ qsTr("Disabled") ]
                for (var n = _firstOutput; n <= _lastOutput; n++) {
                    names.push(qsTr("Channel %1").arg(n))
                }
                return names
            }

            VntLabel { text: qsTr("Light Output Channels"); font.bold: true }

            GridLayout {
                columns:        2
                columnSpacing:  ScreenTools.defaultFontPixelWidth
                rowSpacing:     ScreenTools.defaultFontPixelHeight * 0.25

                Repeater {
                    model: 2
                    Item {
                        readonly property int lightIndex: index
                        Layout.columnSpan:  2
                        implicitWidth:      lightRow.implicitWidth
                        implicitHeight:     lightRow.implicitHeight

                        RowLayout {
                            id:         lightRow
                            spacing:    ScreenTools.defaultFontPixelWidth

                            VntLabel {
                                Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 20
                                text: lightIndex === 0 ? qsTr("Lights 1:") : qsTr("Lights 2:")
                            }
                            VntComboBox {
                                objectName:             "lightsOutput" + (lightIndex + 1)
                                Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 16
                                model:                  innerColumn.outputNames()
                                // Follows the outputs' functions (read inside lightOutput).
                                currentIndex: {
                                    var output = innerColumn.lightOutput(lightIndex)
                                    return output === 0 ? 0 : output - innerColumn._firstOutput + 1
                                }
                                onActivated: innerColumn.setLightOutput(lightIndex, index === 0 ? 0 : index + innerColumn._firstOutput - 1)
                            }
                        }
                    }
                }
            }

            APMParameterRow {
                factController: controller
                parameter:      "JS_LIGHTS_STEPS"
                label:          qsTr("Brightness Steps:")
                labelWidth:     ScreenTools.defaultFontPixelWidth * 20
            }
            APMParameterRow {
                factController: controller
                parameter:      "JS_LIGHTS_STEP"
                label:          qsTr("Brightness Steps:")
                labelWidth:     ScreenTools.defaultFontPixelWidth * 20
                // Older firmware names it JS_LIGHTS_STEP; show one of the two.
                visible:        fact !== null && !controller.parameterExists(-1, "JS_LIGHTS_STEPS")
            }
        }
    }
}
