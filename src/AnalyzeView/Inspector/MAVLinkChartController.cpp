#include "MAVLinkChartController.h"

#include "MAVLinkInspectorController.h"
#include "VntMAVLinkInspectorModel.h"

#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QXYSeries>
#include <algorithm>
#include <cmath>
#include <limits>

MAVLinkChartController::MAVLinkChartController(MAVLinkInspectorController* parent, int index)
    : QObject(parent)
    , _index(index)
    , _controller(parent)
{
    _refreshTimer.setTimerType(Qt::PreciseTimer);
    connect(&_refreshTimer, &QTimer::timeout, this, &MAVLinkChartController::_refreshSeries);
}

MAVLinkChartController::~MAVLinkChartController()
{
    for (const QMetaObject::Connection& watch : qAsConst(_fieldWatches)) {
        disconnect(watch);
    }
    // No field may keep pointing at a chart that is gone.
    const QVariantList fields = _chartFields;
    for (const QVariant& v : fields) {
        auto* field = v.value<VntMAVLinkMessageField*>();
        if (field && field->chart() == this) {
            field->detach();
            field->message()->refreshFieldSelected();
        }
    }
}

void MAVLinkChartController::addSeries(VntMAVLinkMessageField* field, QtCharts::QAbstractSeries* series)
{
    if (!field || !series) {
        return;
    }
    const QVariant v = QVariant::fromValue(field);
    if (_chartFields.contains(v)) {
        return;
    }
    _chartFields.append(v);
    _fieldWatches.insert(field, connect(field, &QObject::destroyed, this, [this, field]() { _forget(field); }));
    if (!field->series()) {
        field->attach(this, series);
        field->message()->refreshFieldSelected();
    }
    emit chartFieldsChanged();
    _startRefreshTimer();
}

void MAVLinkChartController::delSeries(VntMAVLinkMessageField* field)
{
    if (!field) {
        return;
    }
    if (field->series()) {
        field->detach();
        field->message()->refreshFieldSelected();
    }
    const int index = _chartFields.indexOf(QVariant::fromValue(field));
    if (index < 0) {
        return;
    }
    _chartFields.removeAt(index);
    disconnect(_fieldWatches.take(field));
    emit chartFieldsChanged();
    if (_chartFields.isEmpty()) {
        updateTimeWindow();
        _refreshTimer.stop();
    }
}

void MAVLinkChartController::_forget(VntMAVLinkMessageField* field)
{
    // Only the pointer is used: the field is being destroyed.
    _fieldWatches.remove(field);
    const int index = _chartFields.indexOf(QVariant::fromValue(field));
    if (index < 0) {
        return;
    }
    _chartFields.removeAt(index);
    emit chartFieldsChanged();
    if (_chartFields.isEmpty()) {
        _refreshTimer.stop();
    }
}

void MAVLinkChartController::_startRefreshTimer()
{
    // Every chart refreshes on the same beat, the multiples of the interval on
    // the station's clock: two charts are then redrawn in one frame of the
    // window rather than in two. The next beat at least half an interval away.
    const qint64 phase = qint64(VntMAVLinkMessageField::now()) % refreshMsecs;
    qint64 wait = refreshMsecs - phase;
    if (wait < refreshMsecs / 2) {
        wait += refreshMsecs;
    }
    _refreshTimer.start(int(wait));
}

void MAVLinkChartController::_refreshSeries()
{
    _startRefreshTimer();
    updateTimeWindow();
    for (const QVariant& v : qAsConst(_chartFields)) {
        if (auto* field = v.value<VntMAVLinkMessageField*>()) {
            field->updateSeries();
        }
    }
}

void MAVLinkChartController::updateTimeWindow()
{
    const QList<quint32> spans = _controller->timeScaleMsecs();
    if (_rangeXIndex >= quint32(spans.count())) {
        return;
    }
    const qint64 now = qint64(VntMAVLinkMessageField::now());
    _windowMaxMsecs = double(now);
    _windowMinMsecs = double(now - spans.at(int(_rangeXIndex)));
    _rangeXMax = QDateTime::fromMSecsSinceEpoch(now);
    _rangeXMin = QDateTime::fromMSecsSinceEpoch(now - spans.at(int(_rangeXIndex)));
    _moveTimeAxes();
    emit rangeXMinChanged();
    emit rangeXMaxChanged();
}

void MAVLinkChartController::_moveTimeAxes()
{
    // The chart view binds its time axis to rangeXMin and rangeXMax. Bound
    // one at a time, each end moved on its own and every series on the chart
    // laid its whole line out twice per refresh. Both ends are set here in
    // one step first; the bindings then find the axis already there.
    for (const QVariant& v : qAsConst(_chartFields)) {
        auto* field = v.value<VntMAVLinkMessageField*>();
        if (!field || field->chart() != this || !field->series()) {
            continue;
        }
        const QList<QtCharts::QAbstractAxis*> axes = field->series()->attachedAxes();
        for (QtCharts::QAbstractAxis* axis : axes) {
            if (auto* time = qobject_cast<QtCharts::QDateTimeAxis*>(axis)) {
                if (time->orientation() == Qt::Horizontal) {
                    time->setRange(_rangeXMin, _rangeXMax);
                }
            }
        }
    }
}

void MAVLinkChartController::setRangeXIndex(quint32 index)
{
    _rangeXIndex = index;
    emit rangeXIndexChanged();
    updateTimeWindow();
}

void MAVLinkChartController::setRangeYIndex(quint32 index)
{
    const QList<qreal> ranges = _controller->rangeValues();
    if (index >= quint32(ranges.count())) {
        return;
    }
    _rangeYIndex = index;
    emit rangeYIndexChanged();
    if (index != 0) {
        const qreal range = ranges.at(int(index));
        _rangeYMin = -range;
        emit rangeYMinChanged();
        _rangeYMax = range;
        emit rangeYMaxChanged();
    }
}

void MAVLinkChartController::updateYRange()
{
    if (_chartFields.isEmpty()) {
        return;
    }
    qreal vmin = std::numeric_limits<qreal>::max();
    qreal vmax = std::numeric_limits<qreal>::lowest();
    for (const QVariant& v : qAsConst(_chartFields)) {
        if (auto* field = v.value<VntMAVLinkMessageField*>()) {
            vmin = std::min(vmin, field->rangeMin());
            vmax = std::max(vmax, field->rangeMax());
        }
    }
    if (std::fabs(_rangeYMin - vmin) > 1e-6) {
        _rangeYMin = vmin;
        emit rangeYMinChanged();
    }
    if (std::fabs(_rangeYMax - vmax) > 1e-6) {
        _rangeYMax = vmax;
        emit rangeYMaxChanged();
    }
}
