#pragma once

#include "FactGroup.h"

#include <QHash>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>

class Fact;

// Which groups of a vehicle's values have gone quiet: a group is stale once
// nothing of it arrived for longer than staleFactor times its usual interval
// (at least minimumStaleMsecs), and fresh again with its next message. A
// group's usual interval is learnt from its own arrivals (a smoothed mean of
// the gaps); a group heard fewer than twice is never stale.
//
// The groups and the messages that feed them are fixed: "attitude"
// (ATTITUDE, ATTITUDE_QUATERNION), "position" (GLOBAL_POSITION_INT), "speed"
// (VFR_HUD), "battery" (SYS_STATUS, BATTERY_STATUS), "gps" (GPS_RAW_INT),
// "vibration" (VIBRATION), "wind" (WIND). The vehicle holds the watch as its
// fact group "stale" with one bool fact per group, so that the user interface
// binds vehicle.getFactGroup("stale").getFact("attitude").rawValue.
// GUI thread only.
class VehicleStaleWatch : public FactGroup
{
    Q_OBJECT

public:
    static constexpr int    staleFactor       = 5;
    static constexpr qint64 minimumStaleMsecs = 1000;
    static constexpr int    checkMsecs        = 250;
    static const char*      factGroupName;    // "stale"

    using Clock = std::function<qint64()>;

    explicit VehicleStaleWatch(QObject* parent = nullptr);

    // A clock in ms for tests; checks then run only through check().
    void setClock(Clock clock);

    // A message of the vehicle's autopilot.
    void messageReceived(uint32_t messageId);
    // Looks at every group now (the timer does it every checkMsecs).
    void check();

    QStringList staleGroups() const { return _staleGroups; }
    bool isStale(const QString& group) const { return _staleGroups.contains(group); }
    // The group's learnt interval in ms, -1 while unknown.
    qint64 interval(const QString& group) const;

    static QString     groupOf(uint32_t messageId);
    static QStringList groupNames();

    // FactGroup: the vehicle hands every message it accepted.
    void handleMessage(Vehicle* vehicle, const mavlink_message_t& message) override;

signals:
    void staleGroupsChanged();

private:
    struct Group {
        qint64 lastArrival = -1;
        double interval    = -1;
    };

    void _setStale(const QString& name, bool stale);

    Clock                 _clock;
    QTimer                _timer;
    QHash<QString, Group> _groups;
    QStringList           _staleGroups;
};
