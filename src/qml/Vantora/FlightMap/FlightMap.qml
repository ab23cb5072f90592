import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controls 1.0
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
        }
    }

    // Tells the operator why the map shows no tiles.
    VntLabel {
        objectName:         "mapProviderError"
        anchors.left:       parent.left
        anchors.bottom:     parent.bottom
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        visible:            flightMap._providerError !== ""
        color:              "black"
        text:               qsTr("Map tiles are not available: %1").arg(flightMap._providerError)
    }

    function _useOverlayMap() {
        _pluginName = "itemsoverlay"
        _loader.sourceComponent = undefined
        _loader.sourceComponent = _mapComponent
    }
}
