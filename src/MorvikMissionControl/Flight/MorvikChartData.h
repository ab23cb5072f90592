#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QString>

#include <QtCharts/QAbstractSeries>

class MorvikChartController;

// One series of a rolling chart: a ring of up to kCapacity (x, y) points
// with its newest value, the minimum and maximum inside the controller's x
// window, and the Qt Charts series the user interface made for it. Until the
// series arrives each sample only asks for it; after delSeries the data is
// detached and only newestData changes. GUI thread only.
class MorvikChartData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString                    name          READ name          CONSTANT)
    Q_PROPERTY(int                        type          READ type          CONSTANT)
    Q_PROPERTY(int                        maxDataYIndex READ maxDataYIndex WRITE setMaxDataYIndex NOTIFY maxDataIndexChanged)
    Q_PROPERTY(QtCharts::QAbstractSeries* pSeries       READ pSeries       NOTIFY seriesChanged)
    Q_PROPERTY(double                     newestData    READ newestData    WRITE setNewestDataValue NOTIFY newestDataChanged)

public:
    // Values of QtCharts::QAbstractSeries::SeriesType.
    enum seriesType {
        MorvikSeriesTypeLine                 = 0,
        MorvikSeriesTypeArea                 = 1,
        MorvikSeriesTypeBar                  = 2,
        MorvikSeriesTypeStackedBar           = 3,
        MorvikSeriesTypePercentBar           = 4,
        MorvikSeriesTypePie                  = 5,
        MorvikSeriesTypeScatter              = 6,
        MorvikSeriesTypeSpline               = 7,
        MorvikSeriesTypeHorizontalBar        = 8,
        MorvikSeriesTypeHorizontalStackedBar = 9,
        MorvikSeriesTypeHorizontalPercentBar = 10,
        MorvikSeriesTypeBoxPlot              = 11,
        MorvikSeriesTypeCandlestick          = 12,
    };
    Q_ENUM(seriesType)

    static constexpr int kCapacity = 1200;

    MorvikChartData(MorvikChartController* controller, const QString& name, int type, int showMaximum);

    QString                    name() const          { return _name; }
    int                        type() const          { return _type; }
    int                        maxDataYIndex() const { return _maxDataYIndex; }
    QtCharts::QAbstractSeries* pSeries() const       { return _series.data(); }
    double                     newestData() const    { return _newestData; }
    MorvikChartController*     controller() const    { return _controller; }
    MorvikChartData*           companion() const     { return _companion; }
    const QVector<QPointF>&    points() const        { return _points; }
    int                        writeIndex() const    { return _writeIndex; }
    int                        newestIndex() const   { return _newestIndex; }
    double                     windowMinimum() const { return _windowMin; }
    double                     windowMaximum() const { return _windowMax; }

    void setMaxDataYIndex(int index);
    // The property write: stores the value only (NaN-aware).
    void setNewestDataValue(double value);

    // Appends a sample taken now: the operation data producers call.
    Q_INVOKABLE void setNewestData(double value);
    // Copies the buffer, oldest first, into the series.
    void refreshSeries();
    // Shows an externally computed point list; false (nothing changed) without a series.
    bool replaceData(const QList<QPointF>& points);
    // The buffer in time order (from the write index, wrapping).
    QVector<QPointF> chronological() const;

    // Used by the controller: the series handed back, or forgotten (with the
    // buffer and the series' points) when the data is detached.
    void attachSeries(QtCharts::QAbstractSeries* series);
    void detach();

signals:
    void seriesChanged();
    void valueChanged();
    void maxDataIndexChanged();
    void newestDataChanged();

private:
    void _scanWindow();
    static void _setSeriesPoints(QtCharts::QAbstractSeries* series, const QVector<QPointF>& points);

    int                                 _showMaximum;
    QString                             _name;
    int                                 _type;
    int                                 _writeIndex    = 0;
    int                                 _newestIndex   = 0;
    double                              _newestData    = 0;
    int                                 _maxDataYIndex = 0;
    double                              _windowMin     = 0;
    double                              _windowMax     = 0;
    // A vector, not a list: a list keeps every point in a heap node of its own.
    QVector<QPointF>                    _points;
    QPointer<QtCharts::QAbstractSeries> _series;   // made and owned by the user interface
    MorvikChartData*                    _companion     = nullptr;
    QPointer<MorvikChartController>     _controller;
};
