import QtQuick 2.15
import QtLocation 5.15

import Vantora.Palette 1.0

// The elevation model on the plan map: the polygon of the controller's
// cornerCoordinates, which are the file's four corners once its
// georeferencing is read and the outline of its valid heights once it is
// decoded. The polygon is added to map on completion and removed when this
// object goes.
Item {
    id: root

    property var  map
    property var  demController
    property bool shown: true

    property var _polygon: null

    VntPalette { id: _vntPal }

    Component.onCompleted: {
        if (map) {
            _polygon = _polygonComponent.createObject(map)
            map.addMapItem(_polygon)
        }
    }

    Component.onDestruction: {
        if (_polygon) {
            if (map) {
                map.removeMapItem(_polygon)
            }
            _polygon.destroy()
            _polygon = null
        }
    }

    Component {
        id: _polygonComponent

        MapPolygon {
            objectName:     "demPolygon"
            path:           root.demController ? root.demController.cornerCoordinates : []
            visible:        root.shown && path.length > 2
            color:          Qt.rgba(_vntPal.colorBlue.r, _vntPal.colorBlue.g, _vntPal.colorBlue.b, 0.15)
            border.color:   _vntPal.colorBlue
            border.width:   2
        }
    }
}
