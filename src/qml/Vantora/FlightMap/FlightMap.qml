import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.Controls 1.0
import Vantora.ScreenTools 1.0

// The map of the fly and plan views, served by the station's own map
// provider. Until that provider delivers tiles, the map falls back to Qt's
// empty overlay map so that the map items still have a map to sit on. The
// view's position and zoom are kept in the station's settings.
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

            Component.onCompleted: {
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
