/*
 * Stores a plotted field's samples in a ring of kCapacity points and copies them to a Qt Charts
 * series. setNewestData drives this: it asks for a series until one is attached, then stores the
 * sample, scans the visible window in automatic y mode, moves the controller's x window and
 * redraws. A companion object can show the highest point as a one-point scatter. _writeIndex and
 * _newestIndex mark where the ring wraps, and both the scan and the redraw depend on them.
 */
#include "MorvikChartData.h"

#include "MorvikChartController.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QXYSeries>
#include <QtQml/QQmlEngine>

#include <algorithm>
#include <cmath>

namespace {

// Equal within the relative tolerance |a - b| × 1e12 <= min(|a|, |b|); a NaN
// equals only a NaN.
bool chartSameValue(double a, double b)
{
    // qFuzzyCompare is false for two NaNs, so without this test a repeated NaN would signal a
    // change every time.
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    return qFuzzyCompare(a, b);
}

} // namespace

MorvikChartData::MorvikChartData(MorvikChartController* controller, const QString& name, int type, int showMaximum)
    : QObject(controller)
    , _showMaximum(showMaximum)
    , _name(name)
    , _type(type)
    , _controller(controller)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    _points.reserve(kCapacity);
}

void MorvikChartData::setMaxDataYIndex(int index)
{
    if (index != _maxDataYIndex) {
        _maxDataYIndex = index;
        emit maxDataIndexChanged();
    }
}

void MorvikChartData::setNewestDataValue(double value)
{
    if (!chartSameValue(value, _newestData)) {
        _newestData = value;
        emit newestDataChanged();
    }
}

void MorvikChartData::setNewestData(double value)
{
    setNewestDataValue(value);
    // After detach there is no controller, so the newest value is still updated and signalled but
    // no point is stored.
    if (!_controller) {
        return;
    }
    // The request is repeated with each sample until a series is attached. The current sample is
    // not stored, even if the series is attached while the signal is being handled.
    if (!_series) {
        if (_type == MorvikSeriesTypeLine || _type == MorvikSeriesTypeArea || _type == MorvikSeriesTypeScatter
            || _type == MorvikSeriesTypeSpline) {
            emit _controller->addSeriesSingalForQml(this, QStringLiteral("methane ppm"), _type);
        }
        return;
    }

    const QPointF sample(double(quint64(MorvikChartController::now())), value);
    if (_points.count() < kCapacity) {
        _points.append(sample);
    } else {
        // The index is wrapped only just before a write, so between calls it can equal the point
        // count. Readers therefore take it modulo the count or subtract one.
        if (_writeIndex >= _points.count()) {
            _writeIndex = 0;
        }
        _points[_writeIndex] = sample;
        _writeIndex++;
        _newestIndex = _writeIndex;
    }

    if (_showMaximum && !_companion) {
        // Created with showMaximum 0, so it never makes a companion of its own. The controller is
        // its parent and owns it.
        _companion = new MorvikChartData(_controller, _name, MorvikSeriesTypeScatter, 0);
    }

    if (_controller->rangeYIndex() == 0) {
        // The scan uses the window start left by the previous updateTimeWindow, since the window
        // moves only further down. Redrawing comes last, when the axis already includes the new
        // sample.
        _scanWindow();
        if (_companion) {
            // The companion's points are replaced as a whole, so it holds just the current maximum
            // and its ring indexes stay unused.
            _companion->_points = { _points.value(_maxDataYIndex) };
            emit _companion->valueChanged();
            if (!_companion->_series) {
                emit _controller->addSeriesSingalForQml(_companion, QStringLiteral("MaxValueY"), MorvikSeriesTypeScatter);
            }
        }
    }

    _controller->updateTimeWindow();
    refreshSeries();
    if (_companion) {
        _companion->refreshSeries();
    }
}

void MorvikChartData::_scanWindow()
{
    const int count = _points.count();
    if (count == 0) {
        return;
    }
    const double from = double(_controller->rangeXMinMsecs());
    // _newestIndex is 0 until the ring first overwrites a slot, and the newest sample is then the
    // last one appended.
    int index = _newestIndex > 0 ? _newestIndex - 1 : count - 1;
    bool found = false;
    double low = 0;
    double high = 0;
    for (int visited = 0; visited < count; visited++) {
        const QPointF& point = _points[index];
        // Walking back from the newest sample, the first one at or before the window start ends
        // the scan. This relies on sample times not decreasing.
        if (!(point.x() > from)) {
            break;
        }
        if (!found || point.y() < low) {
            low = point.y();
        }
        // The strict comparison keeps the most recent of several equal maxima.
        if (!found || point.y() > high) {
            high = point.y();
            _maxDataYIndex = index;   // no signal: published by the companion's point
        }
        found = true;
        index = index > 0 ? index - 1 : count - 1;
    }
    if (!found) {
        return;
    }
    // Compared with the last published limits, so small steps add up: after a published high of
    // 20, 20.6 changes nothing but 21.2 does. Either end moving by more than 1 publishes both.
    if (std::fabs(low - _windowMin) > 1 || std::fabs(high - _windowMax) > 1) {
        _windowMin = low;
        _windowMax = high;
        _controller->updateAutoRangeY();
    }
}

QVector<QPointF> MorvikChartData::chronological() const
{
    const int count = _points.count();
    // The slot to be written next holds the oldest sample. With 5 points and _writeIndex 2, the
    // order is slots 2, 3, 4, 0, 1. Lines join points in list order, so unrotated data would draw
    // a stroke back across the chart.
    const int start = count > 0 ? _writeIndex % count : 0;
    QVector<QPointF> ordered(count);
    std::copy(_points.constBegin() + start, _points.constEnd(), ordered.begin());
    std::copy(_points.constBegin(), _points.constBegin() + start, ordered.begin() + (count - start));
    return ordered;
}

void MorvikChartData::_setSeriesPoints(QtCharts::QAbstractSeries* series, const QVector<QPointF>& points)
{
    // An area series is not a QXYSeries; its outline is held by its upper line series, so the
    // points go there. A null series matches neither cast and is ignored.
    if (auto* area = qobject_cast<QtCharts::QAreaSeries*>(series)) {
        if (area->upperSeries()) {
            area->upperSeries()->replace(points);
        }
    } else if (auto* xy = qobject_cast<QtCharts::QXYSeries*>(series)) {
        xy->replace(points);
    }
}

void MorvikChartData::refreshSeries()
{
    if (!_series) {
        return;
    }
    const int type = _series->type();
    // A line needs two points, so with fewer the other types keep what they show. A scatter can
    // draw one, which the companion depends on.
    if (_points.count() < 2) {
        if (type == QtCharts::QAbstractSeries::SeriesTypeScatter) {
            _setSeriesPoints(_series, _points);
        }
        return;
    }
    switch (type) {
    case QtCharts::QAbstractSeries::SeriesTypeLine:
    case QtCharts::QAbstractSeries::SeriesTypeSpline:
    case QtCharts::QAbstractSeries::SeriesTypeArea:
        _setSeriesPoints(_series, chronological());
        break;
    case QtCharts::QAbstractSeries::SeriesTypeScatter:
        _setSeriesPoints(_series, _points);
        break;
    default:
        break;
    }
}

bool MorvikChartData::replaceData(const QList<QPointF>& points)
{
    if (!_series) {
        return false;
    }
    const int type = _series->type();
    if (points.count() < 2) {
        if (type == QtCharts::QAbstractSeries::SeriesTypeScatter) {
            _setSeriesPoints(_series, points.toVector());
        }
        return true;
    }
    switch (type) {
    case QtCharts::QAbstractSeries::SeriesTypeLine:
    case QtCharts::QAbstractSeries::SeriesTypeArea: {
        QList<QPointF> ordered;
        ordered.reserve(points.count());
        for (int i = 0; i < points.count(); i++) {
            // The given list is taken to be laid out like this object's ring, with the oldest
            // point at _writeIndex. With 4 points and _writeIndex 1, the order is 1, 2, 3, 0. The
            // stored samples are not touched.
            ordered.append(points[(_writeIndex + i) % points.count()]);
        }
        _setSeriesPoints(_series, ordered.toVector());
        break;
    }
    case QtCharts::QAbstractSeries::SeriesTypeScatter:
        _setSeriesPoints(_series, points.toVector());
        break;
    default:
        break;
    }
    return true;
}

void MorvikChartData::attachSeries(QtCharts::QAbstractSeries* series)
{
    _series = series;
    emit seriesChanged();
}

void MorvikChartData::detach()
{
    _points.clear();
    _writeIndex  = 0;
    _newestIndex = 0;
    // Must run before _series is cleared, or the old points would stay on the chart.
    _setSeriesPoints(_series, {});
    _series = nullptr;
    _controller = nullptr;
    emit seriesChanged();
}
