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
    // Lines drawn without smoothing: the chart is drawn again fifteen times a
    // second in software on machines without a GPU, and smoothing its lines
    // was a tenth of the inspector's share of the window's thread.
    antialiasing:       false
    animationOptions:   ChartView.NoAnimation
    legend.visible:     false
    backgroundColor:    _vntPal.window
    margins.top:        chartHeader.height + ScreenTools.defaultFontPixelHeight / 2

    property var    inspectorController
    property int    chartIndex: 0
    property var    chartController: null
    property var    seriesColors: ["#00E04B", "#DE8500", "#F32836", "#BFBFBF", "#536DFF", "#EECC44"]

    // The least height the chart can be read at: its header (scale, range
    // and the plotted fields) over a plot of about ten lines with its time
    // labels.
    readonly property real usableHeight: chartHeader.height + ScreenTools.defaultFontPixelHeight * 12.5

    VntPalette { id: _vntPal }

    // The series this view made, with their fields and colours: {field, series, color}.
    property var    _plotted: []

    // Whether field is on this chart (bindings re-read it as the fields change).
    function plots(field) {
        var fields = chartController ? chartController.chartFields : []
        for (var i = 0; i < fields.length; i++) {
            if (fields[i] === field) {
                return true
            }
        }
        return false
    }

    function _colorOf(field) {
        for (var i = 0; i < _plotted.length; i++) {
            if (_plotted[i].field === field) {
                return _plotted[i].color
            }
        }
        return _vntPal.text
    }

    function _freeColor() {
        for (var c = 0; c < seriesColors.length; c++) {
            var used = false
            for (var i = 0; i < _plotted.length; i++) {
                used = used || _plotted[i].color === seriesColors[c]
            }
            if (!used) {
                return seriesColors[c]
            }
        }
        return seriesColors[_plotted.length % seriesColors.length]
    }

    function addDimension(field) {
        if (!chartController) {
            chartController = inspectorController.createChart()
        }
        var series = chartView.createSeries(ChartView.SeriesTypeLine, field.label, axisX, axisY)
        var color = _freeColor()
        series.color = color
        series.width = 1
        series.useOpenGL = false
        _plotted = _plotted.concat([{ field: field, series: series, color: color }])
        chartController.addSeries(field, series)
    }

    // Detaching the field removes its series (see _dropStale).
    function delDimension(field) {
        if (chartController) {
            chartController.delSeries(field)
        }
    }

    // Series whose field left the chart go, whoever detached it: the page, or
    // the controller when the field's vehicle was added again or removed. The
    // chart controller goes with the last series, once its own signal is done.
    function _dropStale() {
        var kept = []
        for (var i = 0; i < _plotted.length; i++) {
            if (plots(_plotted[i].field)) {
                kept.push(_plotted[i])
            } else {
                chartView.removeSeries(_plotted[i].series)
            }
        }
        _plotted = kept
        if (chartController && kept.length === 0) {
            Qt.callLater(_deleteEmptyChart)
        }
    }

    function _deleteEmptyChart() {
        if (chartController && _plotted.length === 0) {
            var chart = chartController
            chartController = null
            inspectorController.deleteChart(chart)
        }
    }

    Connections {
        target:                     chartView.chartController
        function onChartFieldsChanged() { chartView._dropStale() }
    }

    DateTimeAxis {
        id:                 axisX
        min:                chartController ? chartController.rangeXMin : new Date()
        max:                chartController ? chartController.rangeXMax : new Date()
        visible:            chartController !== null
        format:             "<br/>mm:ss.zzz"
        tickCount:          5
        labelsColor:        _vntPal.text
        gridLineColor:      _vntPal.windowShade
        gridVisible:        true
        labelsFont.pointSize: ScreenTools.smallFontPointSize
    }

    ValueAxis {
        id:                 axisY
        // A constant value gives an empty range: the axis then spans it ±1.
        min:                chartController ? chartController.rangeYMin - (_flat ? 1 : 0) : 0
        max:                chartController ? chartController.rangeYMax + (_flat ? 1 : 0) : 1
        labelsColor:        _vntPal.text
        gridLineColor:      _vntPal.windowShade
        property bool _flat: chartController !== null && Math.abs(chartController.rangeYMax - chartController.rangeYMin) < 1e-9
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
                    color:  chartView._colorOf(modelData)
                    font.pointSize: ScreenTools.smallFontPointSize
                }
            }
        }
    }
}
