import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.FlightMap 1.0
import Vantora.ScreenTools 1.0

// The map of the fly and plan views, served by the station's own map
// provider "Vantora". The map type is the one the flight-map settings name
// ("mapProvider" and "mapType", such as "Bing" and "Satellite"). Should the
// provider be unavailable, the map falls back to Qt's empty overlay map so
// that the map items still have a map to sit on. The view's position and
// zoom are kept in the station's settings.
Item {
    id: flightMap

    // Where the map centres; the stored position at first.
    property var  center:           Vantora.flightMapPosition
    property real zoomLevel:        Vantora.flightMapZoom
    // True for the map whose position the station keeps (the fly view's).
    property bool storePosition:    false
    // Room the view's own panels take at the right and bottom edges: the
    // map's controls (zoom buttons, scale, notes) stay clear of them.
    property real rightInset:       0
    property real bottomInset:      0
    // Zoom a map far out is brought to when it is centred on a vehicle.
    readonly property real vehicleZoom: 17

    // Height the scale and the notes on missing tiles take at the bottom
    // left: panels laid over the map keep above them.
    readonly property real bottomLeftNotesHeight: height - Math.min(_scale.visible ? _scale.y : height,
                                                                     _providerErrorLabel.visible ? _providerErrorLabel.y : height,
                                                                     _tilesNote.visible ? _tilesNote.y : height)

    readonly property var    map:        _loader.item
    readonly property string pluginName: _loader.item ? _loader.item.plugin.name : ""

    property string _pluginName:       "Vantora"
    property string _providerError:    ""

    readonly property var    _flightMapSettings: Vantora.settingsManager ? Vantora.settingsManager.flightMapSettings : null
    // The map type's name as the provider lists it: "<provider> <type>".
    readonly property string mapTypeName: _flightMapSettings
                                          ? _flightMapSettings.mapProvider.rawValue + " " + _flightMapSettings.mapType.rawValue
                                          : ""

    function centerOn(coordinate) {
        if (_loader.item && coordinate && coordinate.isValid) {
            _loader.item.center = coordinate
        }
    }

    // Centres on a vehicle, zooming in from a view of the whole world (a
    // first start) to one where the vehicle's field can be seen.
    function centerOnVehicle(coordinate) {
        if (_loader.item && coordinate && coordinate.isValid) {
            if (_loader.item.zoomLevel < 10) {
                _loader.item.zoomLevel = vehicleZoom
            }
            _loader.item.center = coordinate
        }
    }

    function zoomIn()  { if (_loader.item) { _loader.item.zoomLevel = Math.min(_loader.item.zoomLevel + 1, _loader.item.maximumZoomLevel) } }
    function zoomOut() { if (_loader.item) { _loader.item.zoomLevel = Math.max(_loader.item.zoomLevel - 1, _loader.item.minimumZoomLevel) } }

    Loader {
        id:              _loader
        anchors.fill:    parent
        sourceComponent: _mapComponent
    }

    Component {
        id: _mapComponent

        Map {
            id:                 _map
            objectName:         "flightMap"
            gesture.enabled:    true
            copyrightsVisible:  false
            center:             flightMap.center
            zoomLevel:          flightMap.zoomLevel
            plugin:             Plugin { name: flightMap._pluginName }

            function selectMapType() {
                for (var i = 0; i < supportedMapTypes.length; i++) {
                    if (supportedMapTypes[i].name === flightMap.mapTypeName) {
                        activeMapType = supportedMapTypes[i]
                        return
                    }
                }
            }

            onSupportedMapTypesChanged: selectMapType()
            Connections {
                target:                 flightMap
                function onMapTypeNameChanged() { _map.selectMapType() }
            }

            Component.onCompleted: {
                selectMapType()
                if (error !== Map.NoError && flightMap._pluginName !== "itemsoverlay") {
                    console.debug("FlightMap: map provider", flightMap._pluginName, "unavailable:", errorString)
                    flightMap._providerError = errorString
                    Qt.callLater(flightMap._useOverlayMap)
                }
            }

            onCenterChanged: {
                if (flightMap.storePosition && center.isValid) {
                    _storeTimer.restart()
                }
            }
            onZoomLevelChanged: {
                if (flightMap.storePosition) {
                    _storeTimer.restart()
                }
            }

            // Stores the view once panning or zooming settles, not on every step.
            Timer {
                id:          _storeTimer
                interval:    500
                onTriggered: {
                    Vantora.flightMapPosition = _map.center
                    Vantora.flightMapZoom = _map.zoomLevel
                }
            }

            // Qt Location draws lines, polygons and circles with OpenGL
            // only: under the software scene graph a mirror draws them.
            Loader {
                active:             GraphicsInfo.api === GraphicsInfo.Software
                sourceComponent:    VntMapShapeMirror {
                    objectName: "mapShapeMirror"
                    map:        _map
                }
            }
        }
    }

    // Tells the operator why the map shows no tiles.
    VntLabel {
        id:                 _providerErrorLabel
        objectName:         "mapProviderError"
        anchors.left:       parent.left
        anchors.bottom:     _scale.top
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        // A few lines at the left rather than one across the bottom, where
        // the fly view's telemetry bar lies.
        width:              Math.min(implicitWidth, ScreenTools.defaultFontPixelWidth * 30)
        wrapMode:           Text.WordWrap
        visible:            flightMap._providerError !== ""
        color:              "black"
        text:               qsTr("Map tiles are not available: %1").arg(flightMap._providerError)
        // The notes and the scale lie over the map: a click on them adds or
        // picks nothing on the map below (a wheel turn still zooms).
        MouseArea { anchors.fill: parent }
    }

    readonly property bool tilesFailing: _providerError === "" && Vantora.mapEngineManager !== null
                                         && Vantora.mapEngineManager !== undefined && Vantora.mapEngineManager.mapTilesFailing

    // A quiet note while no tile arrives (no network, or a provider that
    // fails), where the provider's notice would be: the top of the map has
    // the views' own tools.
    Rectangle {
        id:                 _tilesNote
        objectName:         "mapTilesNote"
        anchors.left:       parent.left
        anchors.bottom:     _scale.top
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        width:              _tilesNoteText.implicitWidth + ScreenTools.defaultFontPixelWidth * 2
        height:             _tilesNoteText.implicitHeight + ScreenTools.defaultFontPixelHeight * 0.4
        radius:             height / 4
        color:              Qt.rgba(1, 1, 1, 0.6)
        visible:            flightMap.tilesFailing
        z:                  Vantora.zOrderWidgets

        VntLabel {
            id:                 _tilesNoteText
            anchors.centerIn:   parent
            color:              "#404040"
            text:               qsTr("map tiles not available")
        }
        MouseArea { anchors.fill: parent }
    }

    // The scale of the map at its centre: a bar of a round length.
    Item {
        id:                 _scale
        objectName:         "mapScale"
        anchors.left:       parent.left
        anchors.bottom:     parent.bottom
        anchors.leftMargin: ScreenTools.defaultFontPixelWidth
        anchors.bottomMargin: flightMap.bottomInset + ScreenTools.defaultFontPixelHeight * 0.5
        width:              barLength
        height:             _scaleText.implicitHeight + 6
        visible:            flightMap.map !== null && flightMap.map !== undefined && barLength > 0
        z:                  Vantora.zOrderWidgets

        property real   barLength: 0
        property string text:      ""

        // Recomputed once the map settles, not for every frame of a pan.
        function update() { _scaleTimer.restart() }

        function _compute() {
            var map = flightMap.map
            if (!map || map.width <= 0) {
                barLength = 0
                return
            }
            var maxPixels = ScreenTools.defaultFontPixelWidth * 16
            var y = map.height / 2
            var a = map.toCoordinate(Qt.point(map.width / 2 - maxPixels / 2, y), false)
            var b = map.toCoordinate(Qt.point(map.width / 2 + maxPixels / 2, y), false)
            if (!a.isValid || !b.isValid) {
                barLength = 0
                return
            }
            var metres = a.distanceTo(b)
            if (!(metres > 0)) {
                barLength = 0
                return
            }
            var magnitude = Math.pow(10, Math.floor(Math.log(metres) / Math.LN10))
            var round = magnitude
            if (magnitude * 5 <= metres) {
                round = magnitude * 5
            } else if (magnitude * 2 <= metres) {
                round = magnitude * 2
            }
            barLength = maxPixels * round / metres
            text = round >= 1000 ? qsTr("%1 km").arg(round / 1000) : qsTr("%1 m").arg(round)
        }

        Timer {
            id:             _scaleTimer
            interval:       100
            onTriggered:    _scale._compute()
        }

        Connections {
            target:                 flightMap.map
            ignoreUnknownSignals:   true
            function onZoomLevelChanged() { _scale.update() }
            function onCenterChanged()    { _scale.update() }
            function onWidthChanged()     { _scale.update() }
        }
        Connections {
            target:                 flightMap
            function onMapChanged() { _scale.update() }
        }
        Component.onCompleted: update()

        MouseArea { anchors.fill: parent }

        Rectangle {
            anchors.left:   parent.left
            anchors.right:  parent.right
            anchors.bottom: parent.bottom
            height:         3
            color:          "black"
            border.color:   "white"
            border.width:   1
        }
        VntLabel {
            id:                 _scaleText
            objectName:         "mapScaleText"
            anchors.left:       parent.left
            anchors.bottom:     parent.bottom
            anchors.bottomMargin: 5
            color:              "black"
            style:              Text.Outline
            styleColor:         "white"
            text:               _scale.text
        }
    }

    // Zoom buttons, for those without a wheel (and a quicker way from far out).
    Column {
        objectName:             "mapZoomButtons"
        anchors.right:          parent.right
        anchors.bottom:         parent.bottom
        anchors.rightMargin:    flightMap.rightInset + ScreenTools.defaultFontPixelWidth
        anchors.bottomMargin:   flightMap.bottomInset + ScreenTools.defaultFontPixelHeight * 0.5
        spacing:                ScreenTools.defaultFontPixelHeight * 0.25
        visible:                flightMap.map !== null && flightMap.map !== undefined
        z:                      Vantora.zOrderWidgets

        VntButton {
            objectName:     "mapZoomIn"
            width:          ScreenTools.defaultFontPixelHeight * 2
            height:         width
            text:           "+"
            onClicked:      flightMap.zoomIn()
        }
        VntButton {
            objectName:     "mapZoomOut"
            width:          ScreenTools.defaultFontPixelHeight * 2
            height:         width
            text:           "\u2212"
            onClicked:      flightMap.zoomOut()
        }
    }

    function _useOverlayMap() {
        _pluginName = "itemsoverlay"
        _loader.sourceComponent = undefined
        _loader.sourceComponent = _mapComponent
    }
}
