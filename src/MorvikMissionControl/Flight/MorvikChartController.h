#pragma once

#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>

namespace QtCharts { class QAbstractSeries; }
class MorvikChartData;

Q_DECLARE_LOGGING_CATEGORY(MorvikChartLog)

// One entry of a chart's time scales (label, window in ms).
class MorvikChartTimeScale : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString  label READ label CONSTANT)
    Q_PROPERTY(quint32  value READ value CONSTANT)
public:
    MorvikChartTimeScale(const QString& label, quint32 value, QObject* parent)
        : QObject(parent), _label(label), _value(value) {}
    QString label() const { return _label; }
    quint32 value() const { return _value; }
private:
    QString _label;
    quint32 _value;
};

// One entry of a chart's y ranges (label, half-height; 0 = automatic).
class MorvikChartRange : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(double  value READ value CONSTANT)
public:
    MorvikChartRange(const QString& label, double value, QObject* parent)
        : QObject(parent), _label(label), _value(value) {}
    QString label() const { return _label; }
    double  value() const { return _value; }
private:
    QString _label;
    double  _value;
};

// The axes of a rolling chart drawn by the user interface with Qt Charts: a
// time window for x (or a distance range), a y range (automatic or chosen),
// the plotted series (MorvikChartData) and a warning threshold. It creates no
// chart series itself: addSeriesSingalForQml asks the user interface for one
// and addSeries hands it back. GUI thread only.
class MorvikChartController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList chartFields     READ chartFields     NOTIFY chartFieldsChanged)
    Q_PROPERTY(QDateTime    rangeXMin       READ rangeXMin       NOTIFY rangeXMinChanged)
    Q_PROPERTY(QDateTime    rangeXMax       READ rangeXMax       NOTIFY rangeXMaxChanged)
    Q_PROPERTY(double       rangeXMinDouble READ rangeXMinDouble WRITE setRangeXMinDouble NOTIFY rangeXMinChanged)
    Q_PROPERTY(double       rangeXMaxDouble READ rangeXMaxDouble WRITE setRangeXMaxDouble NOTIFY rangeXMaxChanged)
    Q_PROPERTY(double       rangeYMin       READ rangeYMin       NOTIFY rangeYMinChanged)
    Q_PROPERTY(double       rangeYMax       READ rangeYMax       NOTIFY rangeYMaxChanged)
    Q_PROPERTY(quint32      rangeYIndex     READ rangeYIndex     WRITE setRangeYIndex     NOTIFY rangeYIndexChanged)
    Q_PROPERTY(quint32      rangeXIndex     READ rangeXIndex     WRITE setRangeXIndex     NOTIFY rangeXIndexChanged)
    Q_PROPERTY(double       warningValue    READ warningValue    WRITE setWarningValue)
    Q_PROPERTY(int          maxDataYIndex   READ maxDataYIndex   WRITE setMaxDataYIndex   NOTIFY maxDataYIndexChanged)
    Q_PROPERTY(QVariantList timeScales      READ timeScales      NOTIFY timeScalesChanged)
    Q_PROPERTY(QVariantList rangeList       READ rangeList       NOTIFY rangeListChanged)

public:
    static constexpr qint64 kDefaultWindowMsecs = 5000;
    // A stored window is taken only from kMinStoredWindow up to kMaxStoredWindow.
    static constexpr qint64 kMinStoredWindow    = 3001;
    static constexpr qint64 kMaxStoredWindow    = 59999;
    static constexpr double kDefaultWarning     = 50;
    static constexpr int    kWheelStep          = 120;
    static constexpr double kWheelZoom          = 1.2;

    explicit MorvikChartController(QObject* parent);

    // Chart time: milliseconds since the application's start. Tests replace
    // the clock (an empty function restores the real one).
    using Clock = std::function<qint64()>;
    static void   setClock(Clock clock);
    static qint64 now();

    QVariantList chartFields() const     { return _chartFields; }
    QDateTime    rangeXMin() const;
    QDateTime    rangeXMax() const;
    qint64       rangeXMinMsecs() const  { return _rangeXMin; }
    qint64       rangeXMaxMsecs() const  { return _rangeXMax; }
    qint64       timeWindowMsecs() const { return _timeWindow; }
    double       rangeXMinDouble() const { return _rangeXMinDouble; }
    double       rangeXMaxDouble() const { return _rangeXMaxDouble; }
    double       rangeYMin() const       { return _rangeYMin; }
    double       rangeYMax() const       { return _rangeYMax; }
    quint32      rangeYIndex() const     { return _rangeYIndex; }
    quint32      rangeXIndex() const     { return _rangeXIndex; }
    double       warningValue() const    { return _warningValue; }
    int          maxDataYIndex() const   { return _maxDataYIndex; }
    QVariantList timeScales() const;
    QVariantList rangeList() const;
    QList<MorvikChartData*> chartData() const;

    void setRangeXMinDouble(double value);
    void setRangeXMaxDouble(double value);
    void setRangeYIndex(quint32 index);
    void setRangeXIndex(quint32 index);
    void setWarningValue(double value);
    void setMaxDataYIndex(int index);
    // The y range set by a producer (the terrain chart): stored and signalled.
    void setRangeYMin(double value);
    void setRangeYMax(double value);
    // The automatic y range over every plotted series; each end changes only
    // when it moves by more than 1e-6.
    void updateAutoRangeY();

    Q_INVOKABLE void addSeries(MorvikChartData* field, QtCharts::QAbstractSeries* series);
    Q_INVOKABLE void addChartData(MorvikChartData* field);
    Q_INVOKABLE void delSeries(MorvikChartData* field);
    // Mouse-wheel zoom of the time axis (±120 per notch); nothing without a
    // plotted series.
    Q_INVOKABLE void setRangX(double wheelDeltaAngle);

    // Moves the x window to end now.
    void updateTimeWindow();

signals:
    void rangeXMinChanged();
    void rangeXMaxChanged();
    void rangeYMinChanged();
    void rangeYMaxChanged();
    void rangeYIndexChanged();
    void rangeXIndexChanged();
    void chartFieldsChanged();
    void timeScalesChanged();
    void rangeListChanged();
    void maxDataYIndexChanged();
    void warningChanged(qlonglong time, double warningValue);
    void addSeriesSingalForQml(MorvikChartData* field, QString label, int type);

private:
    QList<MorvikChartTimeScale*> _timeScales;
    QList<MorvikChartRange*>     _ranges;
    QTimer                       _refreshTimer;   // kept for the pages; never started here
    qint64                       _timeWindow      = kDefaultWindowMsecs;
    bool                         _rangeXValid     = false;
    qint64                       _rangeXMin       = 0;
    qint64                       _rangeXMax       = 0;
    double                       _rangeXMinDouble = 0;
    double                       _rangeXMaxDouble = 0;
    double                       _rangeYMin       = 0;
    double                       _rangeYMax       = 1;
    quint32                      _rangeXIndex     = 0;
    quint32                      _rangeYIndex     = 0;
    int                          _maxDataYIndex   = 0;
    double                       _warningValue    = kDefaultWarning;
    QVariantList                 _chartFields;
};
