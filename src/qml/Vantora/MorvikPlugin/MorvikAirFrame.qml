import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.MorvikVehicleSettingController 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The airframe: the frames the flight controller knows, the chosen one
// written to "AC_UAVType"; mirrored motor directions are the sign of the yaw
// gain "AC_Yaw_b".
ColumnLayout {
    id: _root
    readonly property var _c: Vantora.morvikVehicleSettingController
    readonly property real _yawGain: _c ? Number(_c.paramsToSet[1]) : 0
    readonly property int  _chosen:  _c ? Number(_c.paramsToSet[0]) : -1

    function _set(index, value) {
        var values = _c.paramsToSet
        values[index] = value
        _c.paramsToSet = values
    }

    VntPalette { id: _pal }

    VntLabel {
        objectName: "currentAirframe"
        text: qsTr("Current airframe: ") + (_c && _c.currentAirframeType
              ? _c.currentAirframeType.name + (_c.currentAirframeType.reversed ? "-Reversed" : "") : "")
    }
    RowLayout {
        VntLabel { text: qsTr("Yaw gain") + " -" }
        VntSwitch {
            objectName: "reversedSwitch"
            checked:    _root._yawGain < 0
            onClicked:  _root._set(1, (checked ? -1 : 1) * Math.abs(_root._yawGain))
        }
    }
    Flow {
        Layout.fillWidth:   true
        spacing:            ScreenTools.defaultFontPixelWidth
        Repeater {
            model: _root._c ? _root._c.airframeTypes : []
            Rectangle {
                objectName:     "airframe_" + modelData.airframeID
                width:          ScreenTools.defaultFontPixelHeight * 8
                height:         width + ScreenTools.defaultFontPixelHeight * 1.5
                color:          modelData.airframeID === _root._chosen ? _pal.buttonHighlight : _pal.windowShade
                Image {
                    anchors.top:        parent.top
                    anchors.horizontalCenter: parent.horizontalCenter
                    width:              parent.width - 8
                    height:             width
                    fillMode:           Image.PreserveAspectFit
                    source:             _root._yawGain < 0 && modelData.subImageResource !== "" ? modelData.subImageResource : modelData.imageResource
                    sourceSize.height:  height
                }
                VntLabel {
                    anchors.bottom:             parent.bottom
                    anchors.horizontalCenter:   parent.horizontalCenter
                    text:                       modelData.name
                }
                MouseArea {
                    anchors.fill:   parent
                    onClicked:      _root._set(0, modelData.airframeID)
                }
            }
        }
    }
}
