import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.FlightMap 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0

import "MorvikMissionText.js" as MissionText

// The map-item manager's reference shapes on the map: polygons (filled, or
// open paths in line style) and two-point lines. A click on a polygon (or on
// its centre handle) selects it and opens its settings: colour, opacity,
// vertex order, the selected vertex's coordinates, its area, deletion and the
// missions made from it. The selected polygon shows a handle per vertex (a
// click offers "Delete this vertex") and, where it has them, a split handle
// in each edge middle; a line shows a handle at each end.
Item {
    id: root

    property var map
    property var manager: Vantora.morvikMapItemManger

    readonly property int  polygonCount:    manager ? manager.polygons.count : 0
    readonly property int  selectedIndex:   manager ? manager.selectedPolygonIndex : -1
    readonly property var  selectedPolygon: selectedIndex >= 0 && selectedIndex < polygonCount ? manager.polygons.get(selectedIndex) : null

    function selectPolygon(index) {
        manager.selectedPolygonIndex = index
        _polygonSetting.open()
    }

    Repeater {
        model: root.manager ? root.manager.polygons : null
        delegate: Item {
            id: _shape
            // The polygon may go before this delegate does: every value has a fallback.
            readonly property var    polygon:    object ? object : null
            readonly property int    shapeIndex: index
            readonly property var    vertices:   polygon ? polygon.polygonPath : []
            readonly property bool   lineStyle:  polygon !== null && polygon.isLineStyle
            readonly property string colorName:  polygon ? polygon.polyGonColor : "purple"
            readonly property real   opacityValue: polygon ? polygon.polyGonOpacity : 0
            // The colour name as a colour, for its parts in the fill.
            readonly property color  baseColor:  colorName
            readonly property bool   selected:   root.selectedIndex === shapeIndex

            MorvikMapObject {
                map: _shape.lineStyle ? null : root.map
                component: Component {
                    MapPolygon {
                        objectName:     "mapItemPolygon_" + _shape.shapeIndex
                        path:           _shape.vertices
                        color:          Qt.rgba(_shape.baseColor.r, _shape.baseColor.g, _shape.baseColor.b, _shape.opacityValue)
                        border.color:   _shape.colorName
                        border.width:   _shape.selected ? 3 : 2
                        z:              Vantora.zOrderMapItems - 3
                        MouseArea {
                            anchors.fill: parent
                            onClicked:    root.selectPolygon(_shape.shapeIndex)
                        }
                    }
                }
            }

            MorvikMapObject {
                map: _shape.lineStyle ? root.map : null
                component: Component {
                    MapPolyline {
                        objectName: "mapItemPath_" + _shape.shapeIndex
                        path:       _shape.vertices
                        line.width: _shape.selected ? 4 : 3
                        line.color: _shape.colorName
                        z:          Vantora.zOrderMapItems - 3
                        MouseArea {
                            anchors.fill: parent
                            onClicked:    root.selectPolygon(_shape.shapeIndex)
                        }
                    }
                }
            }

            Repeater {
                model: _shape.selected ? _shape.vertices.length : 0
                delegate: ShapeVertexHandle {
                    map:        root.map
                    handleName: "mapItemVertex_" + _shape.shapeIndex + "_" + index
                    color:      _shape.polygon && _shape.polygon.selectedVertexIndex === index ? "#f59e0b" : "white"
                    coordinate: index < _shape.vertices.length ? _shape.vertices[index] : QtPositioning.coordinate()
                    onMoved:    if (_shape.polygon) { _shape.polygon.adjustVertex(coordinate, index) }
                    onClicked: {
                        if (!_shape.polygon) {
                            return
                        }
                        _shape.polygon.selectedVertexIndex = index
                        _vertexMenu.polygon = _shape.polygon
                        _vertexMenu.vertexIndex = index
                        _vertexMenu.popup()
                    }
                }
            }

            Repeater {
                model: _shape.selected && !_shape.lineStyle && _shape.polygon && _shape.polygon.showSplitHandle ? _shape.vertices.length : 0
                delegate: ShapeVertexHandle {
                    readonly property var _a: index < _shape.vertices.length ? _shape.vertices[index] : QtPositioning.coordinate()
                    readonly property var _b: _shape.vertices.length > 0 ? _shape.vertices[(index + 1) % _shape.vertices.length] : QtPositioning.coordinate()
                    map:        root.map
                    handleName: "mapItemSplit_" + _shape.shapeIndex + "_" + index
                    round:      true
                    color:      "#1ca2fb"
                    coordinate: _a.isValid && _b.isValid ? _a.atDistanceAndAzimuth(_a.distanceTo(_b) / 2, _a.azimuthTo(_b)) : QtPositioning.coordinate()
                    onClicked:  if (_shape.polygon) { _shape.polygon.splitPolygonSegment(index) }
                }
            }

            // The centre handle moves the whole shape.
            Loader {
                active: _shape.polygon !== null && _shape.polygon.showCenter
                sourceComponent: ShapeVertexHandle {
                    map:        root.map
                    handleName: "mapItemCenter_" + _shape.shapeIndex
                    round:      true
                    color:      "orange"
                    coordinate: _shape.polygon ? _shape.polygon.center : QtPositioning.coordinate()
                    onMoved:    if (_shape.polygon) { _shape.polygon.center = coordinate }
                    onClicked:  root.selectPolygon(_shape.shapeIndex)
                }
            }
        }
    }

    Repeater {
        model: root.manager ? root.manager.lines : null
        delegate: Item {
            id: _line
            readonly property var mapLine:   object ? object : null
            readonly property int lineIndex: index
            readonly property var points:    mapLine ? mapLine.line : []

            MorvikMapObject {
                map: root.map
                component: Component {
                    MapPolyline {
                        objectName: "mapItemLine_" + _line.lineIndex
                        path:       _line.points
                        line.width: 3
                        line.color: _line.mapLine ? _line.mapLine.lineColor : "yellow"
                        z:          Vantora.zOrderMapItems - 3
                    }
                }
            }

            Repeater {
                model: _line.points.length
                delegate: ShapeVertexHandle {
                    map:        root.map
                    handleName: "mapItemLineEnd_" + _line.lineIndex + "_" + index
                    color:      _line.mapLine ? _line.mapLine.lineColor : "yellow"
                    coordinate: index < _line.points.length ? _line.points[index] : QtPositioning.coordinate()
                    onMoved:    if (_line.mapLine) { _line.mapLine.adjustVertex(coordinate, index) }
                    onClicked: {
                        if (!_line.mapLine) {
                            return
                        }
                        _line.mapLine.selectedVertexIndex = index
                        _lineMenu.lineIndex = _line.lineIndex
                        _lineMenu.popup()
                    }
                }
            }
        }
    }

    VntMenu {
        id:         _vertexMenu
        objectName: "mapItemVertexMenu"
        property var polygon:     null
        property int vertexIndex: -1
        VntMenuItem {
            objectName:  "mapItemDeleteVertex"
            text:        qsTr("Delete this vertex")
            onTriggered: if (_vertexMenu.polygon) { _vertexMenu.polygon.deleteVertex(_vertexMenu.vertexIndex) }
        }
        VntMenuItem {
            objectName:  "mapItemDeleteAllVertexes"
            text:        qsTr("Delete all vertexes")
            onTriggered: {
                var polygon = _vertexMenu.polygon
                for (var i = polygon ? polygon.polygonPath.length - 1 : -1; i >= 0; i--) {
                    polygon.deleteVertex(i)
                }
            }
        }
        VntMenuItem {
            objectName:  "mapItemOpenSetting"
            text:        qsTr("Polygon setting")
            onTriggered: _polygonSetting.open()
        }
    }

    VntMenu {
        id:         _lineMenu
        objectName: "mapItemLineMenu"
        property int lineIndex: -1
        VntMenuItem {
            objectName:  "mapItemDeleteLine"
            text:        qsTr("Delete polygon")
            onTriggered: root.manager.deleteLine(_lineMenu.lineIndex)
        }
    }

    Popup {
        id:         _polygonSetting
        objectName: "mapItemPolygonSetting"
        modal:      false
        parent:     Overlay.overlay
        x:          ScreenTools.defaultFontPixelWidth * 46
        y:          ScreenTools.defaultFontPixelHeight * 5
        padding:    ScreenTools.defaultFontPixelWidth
        background: Rectangle { color: "#e0202020"; radius: 4; border.color: "#1ca2fb" }

        readonly property var polygon: root.selectedPolygon
        readonly property int vertex:  polygon ? polygon.selectedVertexIndex : -1
        readonly property var vertexCoord: polygon && vertex >= 0 && vertex < polygon.polygonPath.length
                                           ? polygon.polygonPath[vertex] : QtPositioning.coordinate()

        // Open while its shape is selected: a press on the map (a vertex
        // handle, say) leaves it open; closing it ends the selection.
        closePolicy: Popup.CloseOnEscape
        onClosed:    if (root.manager) { root.manager.selectedPolygonIndex = -1 }
        // The shape went while its settings were open.
        onPolygonChanged: if (!polygon) { close() }

        ColumnLayout {
            spacing: ScreenTools.defaultFontPixelHeight / 4

            VntLabel { text: qsTr("Polygon setting"); color: "white"; font.bold: true }
            VntLabel {
                objectName: "mapItemArea"
                color:      "white"
                text:       qsTr("Polygon area: ") + (_polygonSetting.polygon
                            ? MissionText.areaText(_polygonSetting.polygon.polygonArea) + " / " + MissionText.areaMuText(_polygonSetting.polygon.polygonArea) : "")
            }
            RowLayout {
                VntLabel { text: qsTr("Polygon color: "); color: "white" }
                Repeater {
                    model: _polygonSetting.polygon ? _polygonSetting.polygon.colorList : []
                    delegate: Rectangle {
                        objectName:   "mapItemColor_" + index
                        width:        ScreenTools.defaultFontPixelHeight * 1.2
                        height:       width
                        color:        modelData
                        border.color: _polygonSetting.polygon && _polygonSetting.polygon.polyGonColor === modelData ? "#1ca2fb" : "grey"
                        border.width: _polygonSetting.polygon && _polygonSetting.polygon.polyGonColor === modelData ? 3 : 1
                        MouseArea {
                            anchors.fill: parent
                            onClicked:    if (_polygonSetting.polygon) { _polygonSetting.polygon.polyGonColor = modelData }
                        }
                    }
                }
            }
            RowLayout {
                VntLabel { text: qsTr("Polygon opacity: "); color: "white" }
                VntComboBox {
                    objectName:   "mapItemOpacity"
                    model:        _polygonSetting.polygon ? _polygonSetting.polygon.opacityList : []
                    currentIndex: _polygonSetting.polygon ? _polygonSetting.polygon.opacityList.indexOf(_polygonSetting.polygon.polyGonOpacity) : -1
                    onActivated:  if (_polygonSetting.polygon) { _polygonSetting.polygon.polyGonOpacity = _polygonSetting.polygon.opacityList[index] }
                }
            }
            RowLayout {
                VntButton {
                    objectName: "mapItemReverse"
                    text:       qsTr("Reverse index")
                    onClicked:  _polygonSetting.polygon.reverseVertexs()
                }
                VntButton {
                    objectName: "mapItemShiftLeft"
                    text:       qsTr("Index shift left")
                    onClicked:  _polygonSetting.polygon.shiftVertexs(0)
                }
                VntButton {
                    objectName: "mapItemShiftRight"
                    text:       qsTr("Index shift right")
                    onClicked:  _polygonSetting.polygon.shiftVertexs(1)
                }
            }

            // The selected vertex's coordinates.
            VntLabel {
                color:   "lightgrey"
                visible: _polygonSetting.vertexCoord.isValid
                text:    qsTr("Vertex") + " " + _polygonSetting.vertex
            }
            MorvikValueField {
                objectName: "mapItemVertexLat"
                visible:    _polygonSetting.vertexCoord.isValid
                label:      qsTr("Lat: ")
                decimals:   7
                coordinate: "latitude"
                value:      _polygonSetting.vertexCoord.isValid ? _polygonSetting.vertexCoord.latitude : NaN
                onEdited:   _polygonSetting.polygon.adjustVertexLatitude(value, _polygonSetting.vertex)
            }
            MorvikValueField {
                objectName: "mapItemVertexLon"
                visible:    _polygonSetting.vertexCoord.isValid
                label:      qsTr("Lon: ")
                decimals:   7
                coordinate: "longitude"
                value:      _polygonSetting.vertexCoord.isValid ? _polygonSetting.vertexCoord.longitude : NaN
                onEdited:   _polygonSetting.polygon.adjustVertexLongitude(value, _polygonSetting.vertex)
            }
            MorvikValueField {
                objectName: "mapItemVertexAlt"
                visible:    _polygonSetting.vertexCoord.isValid
                label:      qsTr("Alt: ")
                unit:       qsTr(" m")
                value:      _polygonSetting.vertexCoord.isValid ? _polygonSetting.vertexCoord.altitude : NaN
                onEdited:   _polygonSetting.polygon.adjustVertexAltitude(value, _polygonSetting.vertex)
            }

            RowLayout {
                VntButton {
                    objectName: "mapItemCreateWaypoint"
                    text:       qsTr("Create waypoint mission")
                    onClicked: {
                        _polygonSetting.polygon.createWaypointMission()
                        _polygonSetting.close()
                    }
                }
                VntButton {
                    objectName: "mapItemCreateMapping"
                    text:       qsTr("Create mapping mission")
                    onClicked: {
                        _polygonSetting.polygon.createMappingMission()
                        _polygonSetting.close()
                    }
                }
            }
            RowLayout {
                VntButton {
                    objectName: "mapItemDeletePolygon"
                    text:       qsTr("Delete polygon")
                    onClicked: {
                        var index = root.selectedIndex
                        _polygonSetting.close()
                        root.manager.selectedPolygonIndex = -1
                        root.manager.deletePolygon(index)
                    }
                }
                VntButton {
                    objectName: "mapItemSettingClose"
                    text:       qsTr("Close")
                    onClicked:  _polygonSetting.close()
                }
            }
        }
    }
}
