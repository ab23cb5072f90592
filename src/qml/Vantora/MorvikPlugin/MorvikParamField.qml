import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// One number of the vendor's settings: a label, a text field limited to a
// range and a number of decimals, arrows that step it while pressed, and its
// unit. It edits either one position of the vehicle-setting controller's
// paramsToSet (saved with the page's "Save") or, for parameters outside that
// list, the parameter's fact (written at once).
RowLayout {
    id: _root
    spacing: ScreenTools.defaultFontPixelWidth / 2

    property string label:      ""
    property int    paramIndex: -1      // position in the controller's parameter list
    property var    fact:       null    // else this parameter's fact
    property string controllerProperty: ""   // else this number property of the controller
    property real   from:       0
    property real   to:         100
    property int    decimals:   0
    property real   step:       decimals > 0 ? Math.pow(10, -decimals) : 1
    property string unit:       ""
    property string fieldName:  ""
    // A colour name the controller gives ("white" while the vehicle holds
    // the gains shown, "blue" while not); "white" shows as the page's text.
    property string fieldColor: "white"
    property bool   readOnly:   false
    property real   labelWidth: ScreenTools.defaultFontPixelWidth * 34

    readonly property var _controller: Vantora.morvikVehicleSettingController
    readonly property real value: paramIndex >= 0 && _controller
                                  ? Number(_controller.paramsToSet[paramIndex])
                                  : controllerProperty !== "" && _controller ? Number(_controller[controllerProperty])
                                  : fact ? Number(fact.rawValue) : 0

    // Stores value, limited to the range, where the field edits.
    function commit(newValue) {
        if (isNaN(newValue) || readOnly) {
            return
        }
        newValue = Math.min(Math.max(newValue, from), to)
        newValue = Number(newValue.toFixed(decimals))
        if (paramIndex >= 0 && _controller) {
            var values = _controller.paramsToSet
            values[paramIndex] = newValue
            _controller.paramsToSet = values
        } else if (controllerProperty !== "" && _controller) {
            _controller[controllerProperty] = newValue
        } else if (fact) {
            fact.rawValue = newValue
        }
        _field.text = _root.value.toFixed(_root.decimals)
    }

    VntPalette { id: _pal }

    VntLabel {
        text:                   _root.label
        Layout.preferredWidth:  _root.labelWidth
    }

    VntColoredImage {
        color:                  _pal.text
        width:                  ScreenTools.defaultFontPixelHeight
        height:                 ScreenTools.defaultFontPixelHeight
        source:                 "qrc:/res/resources/forWard2.svg"
        rotation:               180
        sourceSize.height:      ScreenTools.defaultFontPixelHeight
        visible:                !_root.readOnly
        MouseArea {
            anchors.fill:   parent
            onPressed:      _root.commit(_root.value - _root.step)
            onPressAndHold: _downTimer.start()
            onReleased:     _downTimer.stop()
        }
        Timer { id: _downTimer; interval: 50; repeat: true; onTriggered: _root.commit(_root.value - _root.step) }
    }

    VntTextField {
        id:                     _field
        objectName:             _root.fieldName
        Layout.preferredWidth:  ScreenTools.defaultFontPixelWidth * 14
        text:                   _root.value.toFixed(_root.decimals)
        readOnly:               _root.readOnly
        color:                  _root.fieldColor === "white" ? _pal.textFieldText : _root.fieldColor
        borderColor:            _pal.text
        validator: DoubleValidator {
            bottom:     _root.from
            top:        _root.to
            decimals:   _root.decimals
            notation:   DoubleValidator.StandardNotation
        }
        onEditingFinished: _root.commit(parseFloat(text))
    }

    VntColoredImage {
        color:                  _pal.text
        width:                  ScreenTools.defaultFontPixelHeight
        height:                 ScreenTools.defaultFontPixelHeight
        source:                 "qrc:/res/resources/forWard2.svg"
        sourceSize.height:      ScreenTools.defaultFontPixelHeight
        visible:                !_root.readOnly
        MouseArea {
            anchors.fill:   parent
            onPressed:      _root.commit(_root.value + _root.step)
            onPressAndHold: _upTimer.start()
            onReleased:     _upTimer.stop()
        }
        Timer { id: _upTimer; interval: 50; repeat: true; onTriggered: _root.commit(_root.value + _root.step) }
    }

    VntLabel { text: _root.unit; visible: _root.unit !== "" }
}
