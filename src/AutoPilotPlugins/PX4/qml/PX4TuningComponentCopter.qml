import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.FactSystem 1.0
import Vantora.PX4 1.0
import Vantora.ScreenTools 1.0

// Multirotor rate tuning: the rate controller gains of each axis and a chart
// of the axis' rate setpoint against the measured rate.
SetupPage {
    id:             tuningPage
    pageComponent:  pageComponent

    Component {
        id: pageComponent

        Column {
            id:         innerColumn
            width:      availableWidth
            spacing:    ScreenTools.defaultFontPixelHeight

            FactPanelController { id: controller }
            VntPalette { id: vntPal; colorGroupEnabled: true }

            readonly property var _axes: [
                { name: qsTr("Roll"),  rate: "rollRate",  params: [ "MC_ROLLRATE_K", "MC_ROLLRATE_D", "MC_ROLLRATE_I" ] },
                { name: qsTr("Pitch"), rate: "pitchRate", params: [ "MC_PITCHRATE_K", "MC_PITCHRATE_D", "MC_PITCHRATE_I" ] },
                { name: qsTr("Yaw"),   rate: "yawRate",   params: [ "MC_YAWRATE_K", "MC_YAWRATE_I" ] },
            ]
            readonly property var _vehicle: controller.vehicle
            readonly property var _axis: _axes[Math.max(axisBar.currentIndex, 0)]

            // The tuning telemetry runs fast while the page is open.
            Component.onCompleted:  if (_vehicle && !_vehicle.isOfflineEditingVehicle) { _vehicle.setPIDTuningTelemetryMode(true) }
            Component.onDestruction: if (_vehicle && !_vehicle.isOfflineEditingVehicle) { _vehicle.setPIDTuningTelemetryMode(false) }

            VntTabBar {
                id: axisBar
                Repeater {
                    model: innerColumn._axes
                    VntTabButton { text: modelData.name }
                }
            }

            Repeater {
                model: innerColumn._axis.params
                ParameterRow { factController: controller; parameter: modelData }
            }

            // Rate chart of the chosen axis: the rate setpoint and the measured
            // rate over the last seconds, sampled from the vehicle's facts.
            Item {
                id:         rateChart
                objectName: "rateChart"
                width:      innerColumn.width
                height:     ScreenTools.defaultFontPixelHeight * 12

                readonly property int  sampleMsecs:  50
                readonly property int  maxSamples:   120     // six seconds
                property var           setpoints:    []
                property var           rates:        []
                readonly property var  setpointFact: innerColumn._vehicle ? innerColumn._vehicle.setpoint.getFact(innerColumn._axis.rate) : null
                readonly property var  rateFact:     innerColumn._vehicle ? innerColumn._vehicle.getFact(innerColumn._axis.rate) : null

                function clear() {
                    setpoints = []
                    rates = []
                    canvas.requestPaint()
                }

                function sample() {
                    var s = setpoints.slice(Math.max(0, setpoints.length - maxSamples + 1))
                    var r = rates.slice(Math.max(0, rates.length - maxSamples + 1))
                    s.push(setpointFact ? Number(setpointFact.rawValue) : NaN)
                    r.push(rateFact ? Number(rateFact.rawValue) : NaN)
                    setpoints = s
                    rates = r
                    canvas.requestPaint()
                }

                Connections {
                    target:             axisBar
                    function onCurrentIndexChanged() { rateChart.clear() }
                }

                Timer {
                    interval:   rateChart.sampleMsecs
                    running:    rateChart.visible && !!innerColumn._vehicle
                    repeat:     true
                    onTriggered: rateChart.sample()
                }

                Canvas {
                    id:             canvas
                    anchors.fill:   parent

                    onPaint: {
                        var ctx = getContext("2d")
                        ctx.reset()
                        ctx.fillStyle = String(vntPal.window)
                        ctx.fillRect(0, 0, width, height)
                        var all = rateChart.setpoints.concat(rateChart.rates).filter(function(v) { return isFinite(v) })
                        var range = 10
                        for (var i = 0; i < all.length; i++) {
                            range = Math.max(range, Math.abs(all[i]))
                        }
                        var mid = height / 2
                        ctx.strokeStyle = String(vntPal.text)
                        ctx.globalAlpha = 0.3
                        ctx.beginPath(); ctx.moveTo(0, mid); ctx.lineTo(width, mid); ctx.stroke()
                        ctx.globalAlpha = 1
                        function plot(values, color) {
                            ctx.strokeStyle = String(color)
                            ctx.lineWidth = 2
                            ctx.beginPath()
                            var started = false
                            for (var j = 0; j < values.length; j++) {
                                if (!isFinite(values[j])) {
                                    started = false
                                    continue
                                }
                                var x = width * j / Math.max(rateChart.maxSamples - 1, 1)
                                var y = mid - values[j] / range * (mid - 2)
                                if (started) { ctx.lineTo(x, y) } else { ctx.moveTo(x, y); started = true }
                            }
                            ctx.stroke()
                        }
                        plot(rateChart.setpoints, vntPal.colorGreen)
                        plot(rateChart.rates, vntPal.colorOrange)
                    }
                }

                Row {
                    anchors.top:    parent.top
                    anchors.left:   parent.left
                    anchors.margins: ScreenTools.defaultFontPixelWidth / 2
                    spacing:        ScreenTools.defaultFontPixelWidth
                    VntLabel { text: qsTr("Setpoint"); color: vntPal.colorGreen }
                    VntLabel { text: qsTr("Actual");   color: vntPal.colorOrange }
                    VntLabel { text: qsTr("deg/s") }
                }
            }
        }
    }
}
