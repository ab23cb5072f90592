import QtQuick 2.15
import QtQuick.Layouts 1.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FlightMap 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// The fly view's instrument panel: attitude and compass side by side, with
// the terrain progress below.
ColumnLayout {
    id:         root
    spacing:    ScreenTools.defaultFontPixelHeight / 4

    // The vehicle is silent: the instruments show its last values, dimmed.
    property bool stale: false

    readonly property var  _activeVehicle: Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    readonly property real _margin:        0.05 * width / 2
    readonly property real _innerRadius:   (width - _margin * 3) / 4
    readonly property real _outerRadius:   _innerRadius + _margin
    readonly property real _spacing:       ScreenTools.defaultFontPixelHeight * 0.33

    Rectangle {
        id:                     _strip
        Layout.fillWidth:       true
        Layout.preferredHeight: root._outerRadius * 2
        radius:                 root._outerRadius
        color:                  "transparent"
        opacity:                root.stale ? 0.3 : 0.7
        border.width:           0

        DeadMouseArea { anchors.fill: parent }

        VntAttitudeWidget {
            id:                     _attitude
            objectName:             "attitudeWidget"
            anchors.leftMargin:     root._margin
            anchors.left:           parent.left
            anchors.verticalCenter: parent.verticalCenter
            size:                   root._innerRadius * 2
            vehicle:                root._activeVehicle
        }

        VntCompassWidget {
            objectName:             "compassWidget"
            anchors.leftMargin:     root._spacing
            anchors.left:           _attitude.right
            anchors.verticalCenter: parent.verticalCenter
            size:                   root._innerRadius * 2
            vehicle:                root._activeVehicle
        }
    }

    VntLabel {
        objectName:         "instrumentsStale"
        visible:            root.stale
        Layout.alignment:   Qt.AlignHCenter
        color:              _stalePal.colorRed
        font.bold:          true
        text:               qsTr("No data")

        VntPalette { id: _stalePal }
    }

    TerrainProgress {
        Layout.fillWidth:   true
        vehicle:            root._activeVehicle
    }
}
