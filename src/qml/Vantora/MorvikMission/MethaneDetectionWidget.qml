import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtCharts 2.3

import Vantora 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0

import "MorvikChartSeries.js" as ChartSeries

// The methane camera's readings over time: the series the chart controller
// asks for (area, scatter, line), a time axis in minutes, seconds and
// milliseconds, and the warning line. The mouse wheel changes the time window.
Rectangle {
    id: root

    // The camera's chart controller (a MorvikChartController).
    property var chartController: null

    color:  "#d0202020"
    radius: 4
    implicitWidth:  ScreenTools.defaultFontPixelWidth * 60
    implicitHeight: ScreenTools.defaultFontPixelHeight * 14

    function createSeries(field, label, type) {
        var seriesType = ChartSeries.chartSeriesType(type)
        if (!field || seriesType < 0) {
            return null
        }
        var series = _chart.createSeries(seriesType, label, _axisX, _axisY)
        if (type === 6) {
            series.color = "#ef4444"
            series.markerSize = 8
        } else {
            series.color = "#22c55e"
        }
        root.chartController.addSeries(field, series)
        return series
    }

    Connections {
        target: root.chartController
        function onAddSeriesSingalForQml(field, label, type) { root.createSeries(field, label, type) }
    }

    readonly property var _fields: chartController ? chartController.chartFields : []
    readonly property real _newest: _fields.length > 0 && _fields[0] ? _fields[0].newestData : NaN

    ColumnLayout {
        anchors.fill:       parent
        anchors.margins:    ScreenTools.defaultFontPixelWidth / 2

        RowLayout {
            VntLabel {
                objectName: "methaneNewest"
                color:      "white"
                text:       isNaN(root._newest) ? "-" : root._newest.toFixed(0) + " ppm"
            }
            Item { Layout.fillWidth: true }
            MorvikValueField {
                id:         _warningField
                objectName: "methaneWarning"
                label:      qsTr("Red line: ")
                decimals:   0
                // warningValue has no change signal: read when the controller comes.
                onEdited: {
                    root.chartController.warningValue = value
                    _warningField.value = value
                    root._updateWarningLine()
                }
            }
        }

        ChartView {
            id:                 _chart
            objectName:         "methaneChartView"
            Layout.fillWidth:   true
            Layout.fillHeight:  true
            antialiasing:       true
            legend.visible:     false
            backgroundColor:    "transparent"
            margins { top: 0; bottom: 0; left: 0; right: 0 }

            DateTimeAxis {
                id:             _axisX
                format:         "mm:ss.zzz"
                min:            root.chartController ? root.chartController.rangeXMin : new Date()
                max:            root.chartController ? root.chartController.rangeXMax : new Date()
                labelsColor:    "white"
                tickCount:      4
            }
            ValueAxis {
                id:             _axisY
                min:            root.chartController ? root.chartController.rangeYMin : 0
                max:            root.chartController && root.chartController.rangeYMax > root.chartController.rangeYMin ? root.chartController.rangeYMax : 100
                labelsColor:    "white"
            }
            LineSeries {
                id:         _warningLine
                name:       "warning"
                axisX:      _axisX
                axisY:      _axisY
                color:      "red"
                width:      1
            }

            MouseArea {
                anchors.fill:   parent
                onWheel:        if (root.chartController) { root.chartController.setRangX(wheel.angleDelta.y) }
            }
        }
    }

    // The warning line across the time window.
    function _updateWarningLine() {
        _warningLine.clear()
        if (!chartController) {
            return
        }
        _warningLine.append(chartController.rangeXMin.getTime(), chartController.warningValue)
        _warningLine.append(chartController.rangeXMax.getTime(), chartController.warningValue)
    }

    onChartControllerChanged: _warningField.value = chartController ? chartController.warningValue : NaN
    Component.onCompleted:    _warningField.value = chartController ? chartController.warningValue : NaN

    Connections {
        target: root.chartController
        function onRangeXMaxChanged() { root._updateWarningLine() }
        function onWarningChanged(time, warningValue) { root._updateWarningLine() }
    }
}
