import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtCharts 2.3

import Vantora.Controls 1.0
import Vantora.Palette 1.0
import Vantora.ScreenTools 1.0

// One chart of the MAVLink inspector: fields plotted over a moving time
// window. The chart controller is made on the first field and deleted with
// the last one.
ChartView {
    id:                 chartView
    theme:              ChartView.ChartThemeDark
    antialiasing:       true
    animationOptions:   ChartView.NoAnimation
    legend.visible:     false
    backgroundColor:    _vntPal.window
    margins.top:        chartHeader.height + ScreenTools.defaultFontPixelHeight / 2

    property var    inspectorController
    property int    chartIndex: 0
    property var    chartController: null
    property var    seriesColors: ["#00E04B", "#DE8500", "#F32836", "#BFBFBF", "#536DFF", "#EECC44"]

    VntPalette { id: _vntPal }

    function addDimension(field) {
        if (!chartController) {
            chartController = inspectorController.createChart()
        }
        var color = seriesColors[chartView.count % seriesColors.length]
        var series = chartView.createSeries(ChartView.SeriesTypeLine, field.label, axisX, axisY)
        series.color = color
        series.width = 1
        series.useOpenGL = false
        chartController.addSeries(field, series)
    }

    function delDimension(field) {
        if (!chartController) {
            return
        }
        var series = field.series
        chartController.delSeries(field)
        if (series) {
            chartView.removeSeries(series)
        }
        if (chartView.count === 0) {
            inspectorController.deleteChart(chartController)
            chartController = null
        }
    }

    DateTimeAxis {
        id:                 axisX
        min:                chartController ? chartController.rangeXMin : new Date()
        max:                chartController ? chartController.rangeXMax : new Date()
        visible:            chartController !== null
        format:             "<br/>mm:ss.zzz"
        tickCount:          5
        gridVisible:        true
        labelsFont.pointSize: ScreenTools.smallFontPointSize
    }

    ValueAxis {
        id:                 axisY
        min:                chartController ? chartController.rangeYMin : 0
        max:                chartController ? chartController.rangeYMax : 1
        visible:            chartController !== null
        lineVisible:        false
        labelsFont.pointSize: ScreenTools.smallFontPointSize
    }

    RowLayout {
        id:                 chartHeader
        anchors.left:       parent.left
        anchors.right:      parent.right
        anchors.top:        parent.top
        anchors.margins:    ScreenTools.defaultFontPixelWidth
        spacing:            ScreenTools.defaultFontPixelWidth

        VntLabel { text: qsTr("Scale:") }
        VntComboBox {
            objectName:     "scaleCombo"
            model:          inspectorController ? inspectorController.timeScales : []
            currentIndex:   chartController ? chartController.rangeXIndex : 0
            enabled:        chartController !== null
            onActivated:    chartController.rangeXIndex = index
        }
        VntLabel { text: qsTr("Range:") }
        VntComboBox {
            objectName:     "rangeCombo"
            model:          inspectorController ? inspectorController.rangeList : []
            currentIndex:   chartController ? chartController.rangeYIndex : 0
            enabled:        chartController !== null
            onActivated:    chartController.rangeYIndex = index
        }
        ColumnLayout {
            Layout.fillWidth: true
            Repeater {
                model: chartController ? chartController.chartFields : []
                VntLabel {
                    text:   modelData.label
                    color:  chartView.series(index) ? chartView.series(index).color : _vntPal.text
                    font.pointSize: ScreenTools.smallFontPointSize
                }
            }
        }
    }
}
