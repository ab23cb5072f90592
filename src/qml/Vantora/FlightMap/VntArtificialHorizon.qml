import QtQuick 2.15

// Sky and ground behind the attitude instruments: rolled by -roll and moved
// down one root height per 45 degrees of pitch.
Item {
    id:     root
    clip:   true

    property real rollAngle:  0
    property real pitchAngle: 0

    Item {
        id:                 _inner
        objectName:         "horizonInner"
        width:              root.width * 4
        height:             root.height * 8
        anchors.centerIn:   parent
        transform: [
            Translate { y: root.pitchAngle * root.height / 45 },
            Rotation {
                origin.x:   _inner.width / 2
                origin.y:   _inner.height / 2
                angle:      -root.rollAngle
            }
        ]

        Rectangle {
            id:             _sky
            anchors.fill:   parent
            smooth:         true
            antialiasing:   true
            gradient: Gradient {
                GradientStop { position: 0.25; color: Qt.hsla(0.6, 1.0, 0.25) }
                GradientStop { position: 0.5;  color: Qt.hsla(0.6, 0.5, 0.55) }
            }
        }

        Rectangle {
            height:         _sky.height / 2
            anchors.left:   _sky.left
            anchors.right:  _sky.right
            anchors.bottom: _sky.bottom
            smooth:         true
            antialiasing:   true
            gradient: Gradient {
                GradientStop { position: 0.0;  color: Qt.hsla(0.25, 0.5, 0.45) }
                GradientStop { position: 0.25; color: Qt.hsla(0.25, 0.75, 0.25) }
            }
        }
    }
}
