import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// What the cameras see, on the fly view's map: the current camera's
// footprint (recomputed twice a second from the gimbal and the vehicle) and
// the target it averages, and a NextVision camera's line-of-sight area and
// target. Laid over the map item (anchors.fill it).
Item {
    id: root

    // The Map of the fly view.
    property var map:              null
    // The current VntCameraControl, or null.
    property var camera:           null
    // A NextVisionCameraControl, or null.
    property var nextVisionCamera: null

    readonly property bool footprintShown: camera !== null && camera.showCameraArea
                                           && camera.cameraAreaPosition1.isValid && camera.cameraAreaPosition2.isValid
                                           && camera.cameraAreaPosition3.isValid && camera.cameraAreaPosition4.isValid

    Timer {
        interval:           500
        repeat:             true
        running:            root.camera !== null && root.camera.showCameraArea
        triggeredOnStart:   true
        onTriggered:        root.camera.caculateCameraArea()
    }

    // Screen points follow panning, zooming and turning of the map.
    function _point(coordinate) {
        if (!map || !coordinate || !coordinate.isValid) {
            return Qt.point(0, 0)
        }
        return map.fromCoordinate(coordinate, false)
    }
    readonly property var _view: map ? [map.center, map.zoomLevel, map.bearing, map.tilt, map.width, map.height] : []

    CameraAreaShow {
        objectName:     "cameraFootprint"
        anchors.fill:   parent
        visible:        root.footprintShown && getValid()
        p1:             { root._view; return root._point(root.camera ? root.camera.cameraAreaPosition1 : null) }
        p2:             { root._view; return root._point(root.camera ? root.camera.cameraAreaPosition2 : null) }
        p3:             { root._view; return root._point(root.camera ? root.camera.cameraAreaPosition3 : null) }
        p4:             { root._view; return root._point(root.camera ? root.camera.cameraAreaPosition4 : null) }
    }

    function _validTarget(coordinate) {
        return coordinate !== undefined && coordinate !== null && coordinate.isValid
                && Math.abs(coordinate.latitude) <= 90 && Math.abs(coordinate.longitude) <= 180
                && !(coordinate.latitude === 0 && coordinate.longitude === 0)
    }

    MapQuickItem {
        id:             _cameraTarget
        objectName:     "cameraTargetMapItem"
        coordinate:     root.camera ? root.camera.cameraTargetCoordinate : QtPositioning.coordinate()
        visible:        root.camera !== null && root.camera.showCameraArea && root._validTarget(coordinate)
        anchorPoint.x:  _targetMark.width / 2
        anchorPoint.y:  _targetMark.height / 2
        z:              Vantora.zOrderMapItems
        sourceItem: Rectangle {
            id:             _targetMark
            width:          ScreenTools.defaultFontPixelHeight * 1.2
            height:         width
            radius:         width / 2
            color:          "transparent"
            border.color:   "red"
            border.width:   2
            Rectangle { anchors.centerIn: parent; width: 4; height: 4; radius: 2; color: "red" }
        }
    }

    MapPolygon {
        id:             _losArea
        objectName:     "nextVisionLosArea"
        path:           root.nextVisionCamera ? root.nextVisionCamera.losAreaCoordPath : []
        visible:        root.nextVisionCamera !== null && path.length === 4
        color:          Qt.rgba(0.2, 0.5, 1, 0.3)
        border.color:   _vntPal.colorBlue
        border.width:   1
        z:              Vantora.zOrderMapItems - 1
    }

    MapQuickItem {
        id:             _nextVisionTarget
        objectName:     "nextVisionTargetMapItem"
        coordinate:     root.nextVisionCamera ? root.nextVisionCamera.cameraTargetCoordinate : QtPositioning.coordinate()
        visible:        root.nextVisionCamera !== null && root._validTarget(coordinate)
        anchorPoint.x:  _nvMark.width / 2
        anchorPoint.y:  _nvMark.height / 2
        z:              Vantora.zOrderMapItems
        sourceItem: Rectangle {
            id:             _nvMark
            width:          ScreenTools.defaultFontPixelHeight
            height:         width
            rotation:       45
            color:          "transparent"
            border.color:   "orange"
            border.width:   2
        }
    }

    function _addItems() {
        if (map) {
            map.addMapItem(_cameraTarget)
            map.addMapItem(_losArea)
            map.addMapItem(_nextVisionTarget)
        }
    }
    onMapChanged:           _addItems()
    Component.onCompleted:  _addItems()

    VntPalette { id: _vntPal }
}
