#pragma once

#include "MavlinkTypes.h"
#include "QmlObjectListModel.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

class LinkInterface;
class MAVLinkChartController;
class Vehicle;
class VntMAVLinkMessage;
class VntMAVLinkSystem;

// The MAVLink inspector page's controller: builds the inspector model from
// every packet the station receives, follows the vehicle registry to name,
// clear and drop systems, keeps the active system and owns the charts.
// GUI thread only.
class MAVLinkInspectorController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList         systemNames  READ systemNames  NOTIFY systemsChanged)
    Q_PROPERTY(QmlObjectListModel* systems      READ systems      NOTIFY systemsChanged)
    Q_PROPERTY(QmlObjectListModel* charts       READ charts       NOTIFY chartsChanged)
    Q_PROPERTY(VntMAVLinkSystem*   activeSystem READ activeSystem NOTIFY activeSystemChanged)
    Q_PROPERTY(QStringList         timeScales   READ timeScales   NOTIFY timeScalesChanged)
    Q_PROPERTY(QStringList         rangeList    READ rangeList    NOTIFY rangeListChanged)

public:
    static constexpr int refreshFrequencyMsecs = 1000;

    class TimeScale_st : public QObject
    {
    public:
        TimeScale_st(QObject* parent, const QString& l, quint32 t) : QObject(parent), label(l), timeScale(t) {}
        QString label;
        quint32 timeScale;
    };
    class Range_st : public QObject
    {
    public:
        Range_st(QObject* parent, const QString& l, qreal r) : QObject(parent), label(l), range(r) {}
        QString label;
        qreal   range;
    };

    explicit MAVLinkInspectorController(QObject* parent = nullptr);
    ~MAVLinkInspectorController() override;

    // The pointer types the inspector's chart calls pass between QML and C++.
    static void registerMetaTypes();

    Q_INVOKABLE MAVLinkChartController* createChart();
    Q_INVOKABLE void deleteChart(MAVLinkChartController* chart);
    Q_INVOKABLE void setActiveSystem(int systemId);

    QStringList         systemNames() const  { return _systemNames; }
    QmlObjectListModel* systems()            { return &_systems; }
    QmlObjectListModel* charts()             { return &_charts; }
    VntMAVLinkSystem*   activeSystem() const { return _activeSystem; }
    QStringList         timeScales();
    QStringList         rangeList();

    // The spans (ms) and ranges of the records, in order.
    QList<quint32> timeScaleMsecs() const;
    QList<qreal>   rangeValues() const;

    VntMAVLinkSystem* findSystem(uint8_t id) const;

signals:
    void systemsChanged();
    void chartsChanged();
    void activeSystemChanged();
    void timeScalesChanged();
    void rangeListChanged();

private slots:
    void _receiveMessage(LinkInterface* link, mavlink_message_t message);
    void _vehicleAdded(Vehicle* vehicle);
    void _vehicleRemoved(Vehicle* vehicle);
    void _setActiveVehicle(Vehicle* vehicle);
    void _refreshFrequency();

private:
    VntMAVLinkSystem* _addSystem(uint8_t id);
    // Takes every field of the system's messages off every chart it is
    // listed on, before the messages are deleted.
    void _detachFields(VntMAVLinkSystem* system);

    QStringList            _timeScales;
    QStringList            _rangeList;
    VntMAVLinkSystem*      _activeSystem = nullptr;
    QTimer                 _refreshTimer;
    QStringList            _systemNames;
    QmlObjectListModel     _systems;
    QmlObjectListModel     _charts;
    QList<TimeScale_st*>   _timeScaleSt;
    QList<Range_st*>       _rangeSt;
};
