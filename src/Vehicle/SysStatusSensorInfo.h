#pragma once

#include <QMap>
#include <QObject>
#include <QStringList>

#include <cstdint>

struct mavlink_sys_status_t;

// The vehicle's onboard sensors and control functions as SYS_STATUS reports
// them (one MAV_SYS_STATUS_SENSOR bit each): the ones present, whether they
// are enabled and healthy. The user interface shows two lists that match
// index by index: the sensors' names and their states, errors first, then
// the healthy ones, then the disabled ones (ascending bit order within each).
//
// GUI thread only.
class SysStatusSensorInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList sensorNames  READ sensorNames  NOTIFY sensorInfoChanged)
    Q_PROPERTY(QStringList sensorStatus READ sensorStatus NOTIFY sensorInfoChanged)

public:
    explicit SysStatusSensorInfo(QObject* parent = nullptr);

    // Mirrors the present, enabled and health bits of one SYS_STATUS.
    // sensorInfoChanged is emitted once, and only when a sensor came, went or
    // changed its state, so a steady stream leaves bound lists alone.
    void update(const mavlink_sys_status_t& sysStatus);
    void update(uint32_t present, uint32_t enabled, uint32_t health);

    // Display names of the present sensors ("Unknown sensor" for an unnamed bit).
    QStringList sensorNames() const;
    // "Error" (enabled, unhealthy), "Normal" (enabled, healthy) or "Disabled".
    QStringList sensorStatus() const;

signals:
    void sensorInfoChanged();

private:
    struct SensorState {
        bool enabled = false;
        bool healthy = false;
        bool operator==(const SensorState& other) const { return enabled == other.enabled && healthy == other.healthy; }
    };
    enum class Kind { Error, Normal, Disabled };
    static Kind _kind(const SensorState& state);
    // The sensors of each kind in display order: errors, normal, disabled.
    template<class Visit> void _forEachInDisplayOrder(Visit visit) const;

    QMap<uint32_t, SensorState> _sensors;   // by sensor bit value, ascending
};
