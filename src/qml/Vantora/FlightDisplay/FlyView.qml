import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Vantora 1.0
import Vantora.FlightMap 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0

// The fly view: the map, centred on the active vehicle once one is known,
// with the vehicle's position on it; over it, while a vehicle is connected,
// the telemetry bar with the guided-action confirmation and the instrument
// panel.
Item {
    id: flyView

    readonly property var  activeVehicle:    Vantora.multiVehicleManager ? Vantora.multiVehicleManager.activeVehicle : null
    // The guided-action controller of the fly view.
    readonly property var  guidedController: _guidedController
    readonly property real toolsMargin:      ScreenTools.defaultFontPixelWidth * 0.75
    readonly property var  flightMap:        _flightMap

    // Centres once per vehicle, when its first valid position arrives, so the
    // operator can pan away afterwards.
    property bool _centeredOnVehicle: false

    function _centerOnVehicle() {
        if (!_centeredOnVehicle && activeVehicle && activeVehicle.coordinate.isValid) {
            _centeredOnVehicle = true
            _flightMap.centerOn(activeVehicle.coordinate)
        }
    }

    onActiveVehicleChanged: {
        _centeredOnVehicle = false
        _centerOnVehicle()
    }

    Connections {
        target: flyView.activeVehicle
        ignoreUnknownSignals: true
        function onCoordinateChanged() { flyView._centerOnVehicle() }
    }

    FlightMap {
        id:             _flightMap
        anchors.fill:   parent
        storePosition:  true
    }

    MapQuickItem {
        id:             _vehicleItem
        visible:        flyView.activeVehicle !== null && flyView.activeVehicle.coordinate.isValid
        coordinate:     flyView.activeVehicle ? flyView.activeVehicle.coordinate : QtPositioning.coordinate()
        anchorPoint.x:  _vehicleDot.width / 2
        anchorPoint.y:  _vehicleDot.height / 2
        z:              Vantora.zOrderVehicles

        sourceItem: Rectangle {
            id:             _vehicleDot
            width:          ScreenTools.defaultFontPixelHeight * 1.5
            height:         width
            radius:         width / 2
            color:          _vntPal.mapIndicator
            border.color:   _vntPal.mapWidgetBorderLight
            border.width:   2
        }

        Component.onCompleted: {
            if (_flightMap.map) {
                _flightMap.map.addMapItem(_vehicleItem)
            }
        }
    }

    Connections {
        target: _flightMap
        function onMapChanged() {
            if (_flightMap.map) {
                _flightMap.map.addMapItem(_vehicleItem)
            }
        }
    }

    VntVideoBackground {
        id:             _videoBackground
        anchors.fill:   parent
        visible:        false
    }

    GuidedActionsController {
        id:             _guidedController
        activeVehicle:  flyView.activeVehicle
        actionList:     _guidedActionList
    }

    GuidedActionList {
        id:                 _guidedActionList
        anchors.centerIn:   parent
        guidedController:   _guidedController
        z:                  Vantora.zOrderWidgets
    }

    VntInstrumentWidget {
        id:                 _instrumentPanel
        objectName:         "instrumentPanel"
        anchors.margins:    flyView.toolsMargin
        anchors.top:        parent.top
        anchors.right:      parent.right
        width:              ScreenTools.defaultFontPixelHeight * 14
        visible:            flyView.activeVehicle !== null
        z:                  Vantora.zOrderWidgets
    }

    // Made while a vehicle is connected: its cells bind the active vehicle's
    // facts (and the grid reads the layout of the offline-editing vehicle's class).
    Loader {
        id:                         _telemetryBarLoader
        anchors.bottomMargin:       flyView.toolsMargin
        anchors.bottom:             parent.bottom
        anchors.horizontalCenter:   parent.horizontalCenter
        active:                     flyView.activeVehicle !== null
        z:                          Vantora.zOrderWidgets

        sourceComponent: TelemetryValuesBar {
            objectName:         "telemetryBar"
            toolsMargin:        flyView.toolsMargin
            guidedController:   _guidedController
        }
    }

    VntPalette { id: _vntPal }
}
