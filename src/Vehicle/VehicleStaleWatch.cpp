/*
 * Learns how often each group of messages arrives and marks a group stale when it stays quiet too
 * long for its own pace. Arrivals come in through handleMessage and messageReceived, which update
 * the group's interval and make it fresh at once; check(), run by a timer, only ever turns groups
 * stale. Both go through _setStale, which keeps the list, the bool fact and the signal in step.
 */
#include "VehicleStaleWatch.h"

#include "Fact.h"
#include "Vehicle.h"

#include "MavlinkTypes.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

const char* VehicleStaleWatch::factGroupName = "stale";

VehicleStaleWatch::VehicleStaleWatch(QObject* parent)
    : FactGroup(parent)
{
    for (const QString& name : groupNames()) {
        auto* fact = new Fact(0, name, FactMetaData::valueTypeBool, this);
        fact->setRawValue(false);
        _addFact(fact, name);
    }
    // The closure shares ownership of the timer, so the timer lives as long as any copy of the
    // clock does.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    _clock = [elapsed]() { return elapsed->elapsed(); };
    _timer.setInterval(checkMsecs);
    connect(&_timer, &QTimer::timeout, this, &VehicleStaleWatch::check);
    _timer.start();
}

// Arrival times already stored are kept, so set the clock before the first message; otherwise gaps
// would be taken between two different clocks.
void VehicleStaleWatch::setClock(Clock clock)
{
    _clock = std::move(clock);
    _timer.stop();
}

QStringList VehicleStaleWatch::groupNames()
{
    return { QStringLiteral("attitude"), QStringLiteral("position"), QStringLiteral("speed"), QStringLiteral("battery"),
             QStringLiteral("gps"), QStringLiteral("vibration"), QStringLiteral("wind") };
}

QString VehicleStaleWatch::groupOf(uint32_t messageId)
{
    switch (messageId) {
    case 30:  // ATTITUDE
    case 31:  // ATTITUDE_QUATERNION
        return QStringLiteral("attitude");
    case 33:  // GLOBAL_POSITION_INT
        return QStringLiteral("position");
    case 74:  // VFR_HUD
        return QStringLiteral("speed");
    case 1:   // SYS_STATUS
    case 147: // BATTERY_STATUS
        return QStringLiteral("battery");
    case 24:  // GPS_RAW_INT
        return QStringLiteral("gps");
    case 241: // VIBRATION
        return QStringLiteral("vibration");
    case 168: // WIND
        return QStringLiteral("wind");
    default:
        return QString();
    }
}

void VehicleStaleWatch::handleMessage(Vehicle* vehicle, const mavlink_message_t& message)
{
    // Other components may share the vehicle's system id; their messages must not keep the
    // autopilot's groups fresh.
    if (vehicle && message.compid == vehicle->defaultComponentId()) {
        messageReceived(message.msgid);
    }
}

void VehicleStaleWatch::messageReceived(uint32_t messageId)
{
    const QString name = groupOf(messageId);
    if (name.isEmpty()) {
        return;
    }
    // The first message creates the entry with lastArrival -1, so it only records a time; the
    // second gives the first gap.
    Group& group = _groups[name];
    const qint64 now = _clock();
    if (group.lastArrival >= 0) {
        const double gap = static_cast<double>(now - group.lastArrival);
        // Two messages of one group (SYS_STATUS and BATTERY_STATUS) may come
        // together: such a pair says nothing about the interval.
        if (gap > 0) {
            // The first gap is taken whole, later ones count for a fifth: an interval of 100 and a
            // gap of 200 give 80 + 40 = 120 ms.
            group.interval = group.interval < 0 ? gap : 0.8 * group.interval + 0.2 * gap;
        }
    }
    group.lastArrival = now;
    _setStale(name, false);
}

qint64 VehicleStaleWatch::interval(const QString& group) const
{
    // Looks the group up without creating it, and drops the fraction of the mean.
    const auto it = _groups.constFind(group);
    return it == _groups.constEnd() || it->interval < 0 ? -1 : static_cast<qint64>(it->interval);
}

void VehicleStaleWatch::check()
{
    const qint64 now = _clock();
    for (auto it = _groups.constBegin(); it != _groups.constEnd(); ++it) {
        const Group& group = it.value();
        if (group.interval < 0 || _staleGroups.contains(it.key())) {
            continue;
        }
        // At 100 ms between messages five intervals are 500 ms, so the minimum of 1000 applies; at
        // 400 ms the limit is 2000.
        const double limit = std::max(static_cast<double>(minimumStaleMsecs), staleFactor * group.interval);
        if (now - group.lastArrival > limit) {
            _setStale(it.key(), true);
        }
    }
}

void VehicleStaleWatch::_setStale(const QString& name, bool stale)
{
    // Messages call this at every arrival, so an unchanged state must end here or the signal would
    // fire each time.
    if (stale == _staleGroups.contains(name)) {
        return;
    }
    if (stale) {
        _staleGroups.append(name);
        // Sorting keeps the list's order independent of which group went quiet first.
        _staleGroups.sort();
    } else {
        _staleGroups.removeOne(name);
    }
    if (Fact* fact = _nameToFactMap.value(name)) {
        fact->setRawValue(stale);
    }
    // Emitted last, so that a slot reading isStale() or the fact sees the new state.
    emit staleGroupsChanged();
}
