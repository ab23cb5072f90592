/*
 * Keeps the axes and the list of plotted fields for a rolling chart. Samples arrive through
 * MorvikChartData::setNewestData, which calls updateTimeWindow to slide the x window to the
 * current chart time and, in automatic mode, can lead to updateAutoRangeY fitting y to the listed
 * fields. setRangX changes the window's length, and later calls of updateTimeWindow keep that
 * length. The window length and the warning threshold are saved in QSettings and read back by the
 * constructor.
 */
#include "MorvikChartController.h"

#include "MorvikChartData.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"

#include <QDateTime>
#include <QSettings>
#include <QtCharts/QAbstractSeries>
#include <QtQml/QQmlEngine>

#include <cmath>

VNT_LOGGING_CATEGORY(MorvikChartLog, "MorvikChartLog")

namespace {

const char* const kChartRangeXKey  = "MorvikChartController/rangeX";
const char* const kChartWarningKey = "MorvikChartController/warningValue";

MorvikChartController::Clock& chartClock()
{
    // Built on first use, so it does not depend on the order in which globals are initialised. It
    // stays empty until setClock fills it, and now() then falls back to the system time.
    static MorvikChartController::Clock clock;
    return clock;
}

} // namespace

MorvikChartController::MorvikChartController(QObject* parent)
    : QObject(parent)
{
    // Keeps the QML engine's garbage collector from deleting an object that C++ code still uses.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // Named by the series request, which QML and queued connections receive.
    qRegisterMetaType<MorvikChartData*>("MorvikChartData*");
    _timeScales = { new MorvikChartTimeScale(tr("5 Sec"), 5000, this), new MorvikChartTimeScale(tr("10 Sec"), 10000, this),
                    new MorvikChartTimeScale(tr("30 Sec"), 30000, this), new MorvikChartTimeScale(tr("60 Sec"), 60000, this) };
    emit timeScalesChanged();
    // The position in this list is the value of rangeYIndex. Automatic must stay at 0, because
    // setRangeYIndex and MorvikChartData::setNewestData both test for that index.
    _ranges = { new MorvikChartRange(tr("Auto"), 0, this),       new MorvikChartRange(tr("10,000"), 10000, this),
                new MorvikChartRange(tr("1,000"), 1000, this),   new MorvikChartRange(tr("100"), 100, this),
                new MorvikChartRange(tr("10"), 10, this),        new MorvikChartRange(tr("1"), 1, this),
                new MorvikChartRange(tr("0.1"), 0.1, this),      new MorvikChartRange(tr("0.01"), 0.01, this),
                new MorvikChartRange(tr("0.001"), 0.001, this),  new MorvikChartRange(tr("0.0001"), 0.0001, this) };
    emit rangeListChanged();

    QSettings settings;
    if (settings.contains(QLatin1String(kChartRangeXKey))) {
        const qint64 stored = settings.value(QLatin1String(kChartRangeXKey)).toUInt();
        // A value that does not convert becomes 0 and so also ends at the default. For example,
        // 59999 is kept, while 3000 and 60000 both give 5000.
        _timeWindow = stored >= kMinStoredWindow && stored <= kMaxStoredWindow ? stored : kDefaultWindowMsecs;
    }
    if (settings.contains(QLatin1String(kChartWarningKey))) {
        _warningValue = settings.value(QLatin1String(kChartWarningKey)).toDouble();
        emit warningChanged(0, _warningValue);
    }
}

void MorvikChartController::setClock(Clock clock)
{
    chartClock() = std::move(clock);
}

qint64 MorvikChartController::now()
{
    if (chartClock()) {
        return chartClock()();
    }
    return QDateTime::currentMSecsSinceEpoch() - vntProcessStartMsecs;
}

QDateTime MorvikChartController::rangeXMin() const
{
    // Chart time is read as if it counted from the epoch, so 5000 ms becomes 00:00:05 on 1 January
    // 1970. UTC keeps the local time zone from shifting the axis labels. Until a window has been
    // computed the result is an invalid QDateTime.
    return _rangeXValid ? QDateTime::fromMSecsSinceEpoch(_rangeXMin, Qt::UTC) : QDateTime();
}

QDateTime MorvikChartController::rangeXMax() const
{
    return _rangeXValid ? QDateTime::fromMSecsSinceEpoch(_rangeXMax, Qt::UTC) : QDateTime();
}

QVariantList MorvikChartController::timeScales() const
{
    QVariantList list;
    for (MorvikChartTimeScale* scale : _timeScales) {
        // Stored as QObject* so that QML can read the entry's properties. The controller remains
        // the parent and owner of the entry.
        list.append(QVariant::fromValue(static_cast<QObject*>(scale)));
    }
    return list;
}

QVariantList MorvikChartController::rangeList() const
{
    QVariantList list;
    for (MorvikChartRange* range : _ranges) {
        list.append(QVariant::fromValue(static_cast<QObject*>(range)));
    }
    return list;
}

QList<MorvikChartData*> MorvikChartController::chartData() const
{
    QList<MorvikChartData*> list;
    for (const QVariant& field : _chartFields) {
        // The list holds plain QObject pointers for QML, so each is cast back, and an entry of
        // another type is left out. The order of adding is kept, which setRangX relies on when it
        // takes the first field.
        if (auto* data = qobject_cast<MorvikChartData*>(field.value<QObject*>())) {
            list.append(data);
        }
    }
    return list;
}

void MorvikChartController::setRangeXMinDouble(double value)
{
    // Written as a negated equality so that a NaN, which equals nothing, counts as a change each
    // time.
    if (!(value == _rangeXMinDouble)) {
        _rangeXMinDouble = value;
        emit rangeXMinChanged();
    }
}

void MorvikChartController::setRangeXMaxDouble(double value)
{
    if (!(value == _rangeXMaxDouble)) {
        _rangeXMaxDouble = value;
        emit rangeXMaxChanged();
    }
}

void MorvikChartController::setRangeYIndex(quint32 index)
{
    if (index >= quint32(_ranges.count())) {
        return;
    }
    _rangeYIndex = index;
    emit rangeYIndexChanged();
    // A fixed entry gives a range symmetric about zero: index 2 holds 1000, so y runs from -1000
    // to 1000. Index 0 sets no range here, because the range then comes from the scan of the
    // samples.
    if (index != 0) {
        setRangeYMin(-_ranges[int(index)]->value());
        setRangeYMax(_ranges[int(index)]->value());
    }
}

void MorvikChartController::setRangeXIndex(quint32 index)
{
    _rangeXIndex = index;
    emit rangeXIndexChanged();
    updateTimeWindow();
}

void MorvikChartController::setWarningValue(double value)
{
    // The comparison is relative, so a change to or from exactly 0 always counts, however small
    // the other value is.
    if (qFuzzyCompare(value, _warningValue)) {
        return;
    }
    _warningValue = value;
    emit warningChanged(0, value);
    QSettings().setValue(QLatin1String(kChartWarningKey), value);
}

void MorvikChartController::setMaxDataYIndex(int index)
{
    if (index != _maxDataYIndex) {
        _maxDataYIndex = index;
        emit maxDataYIndexChanged();
    }
}

void MorvikChartController::setRangeYMin(double value)
{
    _rangeYMin = value;
    emit rangeYMinChanged();
}

void MorvikChartController::setRangeYMax(double value)
{
    _rangeYMax = value;
    emit rangeYMaxChanged();
}

void MorvikChartController::updateAutoRangeY()
{
    const QList<MorvikChartData*> fields = chartData();
    if (fields.isEmpty()) {
        return;
    }
    // Starting from the first field instead of 0 keeps zero out of the range unless the data reach
    // it. Fields spanning 2 to 8 and 3 to 11 give 2 to 11.
    double low  = fields.first()->windowMinimum();
    double high = fields.first()->windowMaximum();
    for (MorvikChartData* data : fields) {
        low  = qMin(low, data->windowMinimum());
        high = qMax(high, data->windowMaximum());
    }
    if (std::fabs(low - _rangeYMin) > 1e-6) {
        setRangeYMin(low);
    }
    if (std::fabs(high - _rangeYMax) > 1e-6) {
        setRangeYMax(high);
    }
}

void MorvikChartController::addSeries(MorvikChartData* field, QtCharts::QAbstractSeries* series)
{
    if (!field || !series) {
        return;
    }
    const QVariant entry = QVariant::fromValue(static_cast<QObject*>(field));
    if (!_chartFields.contains(entry)) {
        _chartFields.append(entry);
    }
    // The first series attached stays. A further one passed for the same field is not taken over,
    // though chartFieldsChanged is still emitted.
    if (!field->pSeries()) {
        field->attachSeries(series);
    }
    emit chartFieldsChanged();
}

void MorvikChartController::addChartData(MorvikChartData* field)
{
    if (!field) {
        return;
    }
    const QVariant entry = QVariant::fromValue(static_cast<QObject*>(field));
    if (!_chartFields.contains(entry)) {
        _chartFields.append(entry);
        emit chartFieldsChanged();
    }
}

void MorvikChartController::delSeries(MorvikChartData* field)
{
    if (!field) {
        return;
    }
    // Detaching comes first so that the drawn series is emptied while the field still points to
    // it. It also clears the field's samples and its link to this controller.
    if (field->pSeries()) {
        field->detach();
    }
    const QVariant entry = QVariant::fromValue(static_cast<QObject*>(field));
    if (_chartFields.removeAll(entry) > 0) {
        emit chartFieldsChanged();
        if (_chartFields.isEmpty()) {
            updateTimeWindow();
        }
    }
}

void MorvikChartController::setRangX(double wheelDeltaAngle)
{
    const QList<MorvikChartData*> fields = chartData();
    if (fields.isEmpty()) {
        return;
    }
    // One notch of +120 multiplies the shown width by 1.2, so 5000 becomes 6000; one of -120
    // divides it, giving 4166 before the limits below.
    qint64 window = qint64(std::pow(kWheelZoom, wheelDeltaAngle / kWheelStep) * double(_rangeXMax - _rangeXMin));

    const MorvikChartData* first = fields.first();
    const QVector<QPointF>& points = first->points();
    if (points.count() >= 2) {
        // Once the ring has wrapped, newestIndex is one past the last slot written, which is also
        // the oldest slot. With newestIndex 5, the newest sample is in slot 4 and the oldest in
        // slot 5. Before that, the samples lie in order from slot 0.
        const bool wrapped = points.count() >= MorvikChartData::kCapacity && first->newestIndex() > 0;
        const int newest = wrapped ? (first->newestIndex() - 1) % points.count() : points.count() - 1;
        const int oldest = wrapped ? first->newestIndex() % points.count() : 0;
        const qint64 span = qint64(points[newest].x() - points[oldest].x());
        if (span < window) {
            window = span;
        }
    }
    const qint64 elapsed = now();
    // Applied after the cap to the recorded span, so the minimum can raise the window above that
    // span again. The 4166 from a zoom in becomes 5000 once at least 4166 ms have elapsed.
    if (elapsed < window) {
        window = elapsed;
    } else if (window < kDefaultWindowMsecs) {
        window = kDefaultWindowMsecs;
    }
    _timeWindow = window;
    // The minimum can exceed the elapsed time: with the axis ending at 3000 and a window of 5000,
    // the start would be -2000 and is held at 0. The right end does not move, so only the left end
    // is signalled.
    _rangeXMin  = qMax<qint64>(0, _rangeXMax - window);
    _rangeXValid = true;
    emit rangeXMinChanged();
    QSettings().setValue(QLatin1String(kChartRangeXKey), window);
}

void MorvikChartController::updateTimeWindow()
{
    // An index beyond the time scales leaves the x window where it is, so new samples no longer
    // move it.
    if (_rangeXIndex >= quint32(_timeScales.count())) {
        return;
    }
    _rangeXMax = now();
    // Early on, the start may be negative, such as -3000 at 2000 ms with a window of 5000. The
    // axis then keeps its full width while the data fill it.
    _rangeXMin = _rangeXMax - _timeWindow;
    _rangeXValid = true;
    emit rangeXMinChanged();
    emit rangeXMaxChanged();
}
