import QtQuick 2.15

import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// The pitch ladder: a rung every 5 degrees from 90 down to -85, long and
// numbered every 10 degrees except 0; it slides with pitch and turns with roll.
Rectangle {
    id:             root
    height:         size
    width:          size
    color:          "transparent"
    clip:           true

    property real pitchAngle: 0
    property real rollAngle:  0
    property real size:       ScreenTools.isAndroid ? 300 : 100

    readonly property real _reticleHeight:  1
    readonly property real _reticleSpacing: size * 0.15
    readonly property real _reticleSlot:    _reticleSpacing + _reticleHeight
    readonly property real _longDash:       size * 0.35
    readonly property real _shortDash:      size * 0.25
    readonly property real _fontSize:       ScreenTools.defaultFontPointSize * 0.75

    Item {
        id:                 _ladder
        anchors.fill:       parent
        transform: Rotation {
            origin.x:   root.width / 2
            origin.y:   root.height / 2
            angle:      -root.rollAngle
        }

        Column {
            id:                         _column
            spacing:                    root._reticleSpacing
            anchors.horizontalCenter:   parent.horizontalCenter
            anchors.verticalCenter:     parent.verticalCenter
            anchors.verticalCenterOffset: root.pitchAngle * root._reticleSlot / 5 - root._reticleSlot / 2

            Repeater {
                model: 36

                Rectangle {
                    objectName:                 "pitchRung" + _pitch
                    property int  _pitch:       90 - index * 5
                    property bool _numbered:    _pitch % 10 === 0 && _pitch !== 0
                    width:                      _pitch % 10 === 0 ? root._longDash : root._shortDash
                    height:                     root._reticleHeight
                    color:                      "white"
                    antialiasing:               true
                    smooth:                     true
                    anchors.horizontalCenter:   parent ? parent.horizontalCenter : undefined

                    VntLabel {
                        objectName:                     "pitchLabelLeft"
                        visible:                        parent._numbered
                        text:                           parent._pitch
                        color:                          "white"
                        font.pointSize:                 root._fontSize
                        font.family:                    ScreenTools.demiboldFontFamily
                        anchors.horizontalCenter:       parent.horizontalCenter
                        anchors.horizontalCenterOffset: -root._longDash
                        anchors.verticalCenter:         parent.verticalCenter
                        smooth:                         true
                    }
                    VntLabel {
                        objectName:                     "pitchLabelRight"
                        visible:                        parent._numbered
                        text:                           parent._pitch
                        color:                          "white"
                        font.pointSize:                 root._fontSize
                        font.family:                    ScreenTools.demiboldFontFamily
                        anchors.horizontalCenter:       parent.horizontalCenter
                        anchors.horizontalCenterOffset: root._longDash
                        anchors.verticalCenter:         parent.verticalCenter
                        smooth:                         true
                    }
                }
            }
        }
    }
}
