#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariantList>

class MAVLinkInspectorController;
class VntMAVLinkMessageField;

QT_BEGIN_NAMESPACE
namespace QtCharts { class QAbstractSeries; }
QT_END_NAMESPACE

// One chart of the inspector: the fields plotted on it, a moving time window
// (the last 5 to 60 s) and an automatic or fixed value range. Refreshes its
// series every 66 ms while it has fields, all charts on the same beat. GUI
// thread only.
class MAVLinkChartController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList chartFields READ chartFields NOTIFY chartFieldsChanged)
    Q_PROPERTY(QDateTime    rangeXMin   READ rangeXMin   NOTIFY rangeXMinChanged)
    Q_PROPERTY(QDateTime    rangeXMax   READ rangeXMax   NOTIFY rangeXMaxChanged)
    Q_PROPERTY(qreal        rangeYMin   READ rangeYMin   NOTIFY rangeYMinChanged)
    Q_PROPERTY(qreal        rangeYMax   READ rangeYMax   NOTIFY rangeYMaxChanged)
    Q_PROPERTY(int          chartIndex  READ chartIndex  CONSTANT)
    Q_PROPERTY(quint32      rangeYIndex READ rangeYIndex WRITE setRangeYIndex NOTIFY rangeYIndexChanged)
    Q_PROPERTY(quint32      rangeXIndex READ rangeXIndex WRITE setRangeXIndex NOTIFY rangeXIndexChanged)

public:
    static constexpr int refreshMsecs = 66;

    MAVLinkChartController(MAVLinkInspectorController* parent, int index);
    ~MAVLinkChartController() override;

    Q_INVOKABLE void addSeries(VntMAVLinkMessageField* field, QtCharts::QAbstractSeries* series);
    Q_INVOKABLE void delSeries(VntMAVLinkMessageField* field);
    Q_INVOKABLE MAVLinkInspectorController* controller() { return _controller; }

    QVariantList chartFields() const { return _chartFields; }
    QDateTime    rangeXMin() const   { return _rangeXMin; }
    QDateTime    rangeXMax() const   { return _rangeXMax; }
    qreal        rangeYMin() const   { return _rangeYMin; }
    qreal        rangeYMax() const   { return _rangeYMax; }
    int          chartIndex() const  { return _index; }
    quint32      rangeXIndex() const { return _rangeXIndex; }
    quint32      rangeYIndex() const { return _rangeYIndex; }
    bool         refreshing() const  { return _refreshTimer.isActive(); }
    // The X window as the points' x values (ms since the station started);
    // cheaper to read than the local date-times.
    double       windowMinMsecs() const { return _windowMinMsecs; }
    double       windowMaxMsecs() const { return _windowMaxMsecs; }

    void setRangeXIndex(quint32 index);
    void setRangeYIndex(quint32 index);

    // The automatic range: the smallest minimum and largest maximum of the
    // fields' ranges (a field moved its own range).
    void updateYRange();
    void updateTimeWindow();

signals:
    void chartFieldsChanged();
    void rangeXMinChanged();
    void rangeXMaxChanged();
    void rangeYMinChanged();
    void rangeYMaxChanged();
    void rangeYIndexChanged();
    void rangeXIndexChanged();

private slots:
    void _refreshSeries();

private:
    // A field deleted while still listed (whatever deleted it) leaves the list
    // at once, so no refresh reads it.
    void _forget(VntMAVLinkMessageField* field);
    // (Re)arms the refresh timer for the next beat of the refresh interval.
    void _startRefreshTimer();
    // Sets the time axes of this chart's series to the X window in one step.
    void _moveTimeAxes();

    QTimer                      _refreshTimer;
    QDateTime                   _rangeXMin;
    QDateTime                   _rangeXMax;
    double                      _windowMinMsecs = 0;
    double                      _windowMaxMsecs = 0;
    int                         _index;
    qreal                       _rangeYMin   = 0;
    qreal                       _rangeYMax   = 1.0;
    quint32                     _rangeXIndex = 0;
    quint32                     _rangeYIndex = 0;
    QVariantList                _chartFields;
    QHash<VntMAVLinkMessageField*, QMetaObject::Connection> _fieldWatches;
    MAVLinkInspectorController* _controller;
};
