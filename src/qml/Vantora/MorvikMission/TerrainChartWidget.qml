import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtCharts 2.3

import Vantora 1.0
import Vantora.ScreenTools 1.0
import Vantora.Controls 1.0

import "MorvikChartSeries.js" as ChartSeries

// The terrain ahead of the flying vehicle: the terrain profile along its
// heading, its altitude track and its height above the terrain. The chart
// series are made here when the controller asks for them.
Rectangle {
    id: root

    property var  controller:   Vantora.morvikMissionController
    property bool chartEnabled: true
    // Size of the note shown while the chart is closed: on one line it is
    // closedNoteWidth wide; it wraps when the chart is narrower.
    readonly property real closedNoteWidth:  _closedNote.implicitWidth
    readonly property real closedNoteHeight: _closedNote.contentHeight

    // The controller's terrain chart (a MorvikChartController).
    property var chartController: controller ? controller.terrainChart : null

    color:  "#d0202020"
    radius: 4
    implicitWidth:  ScreenTools.defaultFontPixelWidth * 60
    implicitHeight: ScreenTools.defaultFontPixelHeight * 14

    DeadMouseArea { anchors.fill: parent }

    // Makes the series a chart data object asks for and hands it back.
    function createSeries(field, label, type) {
        var seriesType = ChartSeries.chartSeriesType(type)
        if (!field || seriesType < 0) {
            return null
        }
        var series = _chart.createSeries(seriesType, label, _axisX, _axisY)
        if (type === 1) {
            series.color = "#8b5a2b"
            series.borderColor = "#c08040"
        } else if (type === 6) {
            series.color = "#ef4444"
            series.markerSize = 10
        } else {
            series.color = "#1ca2fb"
        }
        root.chartController.addSeries(field, series)
        return series
    }

    Connections {
        target: root.chartController
        function onAddSeriesSingalForQml(field, label, type) { root.createSeries(field, label, type) }
    }

    ColumnLayout {
        anchors.fill:       parent
        anchors.margins:    ScreenTools.defaultFontPixelWidth / 2
        visible:            root.chartEnabled

        RowLayout {
            MorvikValueField {
                objectName: "terrainXRange"
                label:      qsTr("X range: ")
                unit:       qsTr(" m")
                decimals:   0
                value:      root.controller ? root.controller.terrainXRange : NaN
                onEdited:   root.controller.terrainXRange = value
            }
            Item { Layout.fillWidth: true }
            VntLabel {
                objectName: "terrainAltDiff"
                color:      "white"
                text:       qsTr("Alt diff: ") + (root.controller ? root.controller.altDiffVehcileAndTerrain.toFixed(1) : "-") + qsTr(" m")
            }
        }

        ChartView {
            id:                 _chart
            objectName:         "terrainChartView"
            Layout.fillWidth:   true
            Layout.fillHeight:  true
            antialiasing:       true
            legend.visible:     false
            backgroundColor:    "transparent"
            margins { top: 0; bottom: 0; left: 0; right: 0 }

            ValueAxis {
                id:             _axisX
                objectName:     "terrainAxisX"
                // Until the first profile arrives the axis spans the range asked for
                // (an empty 0..0 axis showed 0, 0, 1, 1, 1).
                readonly property bool _hasProfile: !!root.chartController
                                                    && root.chartController.rangeXMaxDouble > root.chartController.rangeXMinDouble
                min:            _hasProfile ? root.chartController.rangeXMinDouble : 0
                max:            _hasProfile ? root.chartController.rangeXMaxDouble
                                            : (root.controller && root.controller.terrainXRange > 0 ? root.controller.terrainXRange : 1000)
                labelsColor:    "white"
                labelFormat:    "%.0f"
            }
            ValueAxis {
                id:             _axisY
                min:            _axisX._hasProfile ? root.chartController.rangeYMin : 0
                max:            _axisX._hasProfile && root.chartController.rangeYMax > root.chartController.rangeYMin ? root.chartController.rangeYMax : 100
                labelsColor:    "white"
                labelFormat:    "%.0f"
                // The chart is a few lines high: five labels did not fit and were elided.
                tickCount:      3
            }
        }
    }

    VntLabel {
        id:                 _closedNote
        objectName:         "terrainChartClosed"
        anchors.centerIn:   parent
        // A narrow chart (a small window) breaks the note between words.
        width:              Math.min(implicitWidth, parent.width - ScreenTools.defaultFontPixelWidth)
        wrapMode:           Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        visible:            !root.chartEnabled
        color:              "white"
        text:               qsTr("Real-time terrain chart is close, can be open at map tools page")
    }
}
