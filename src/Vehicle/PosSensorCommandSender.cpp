/*
 * Sends a position sensor command through the vehicle, dropping a repeat of the same three
 * parameters within repeatWindowMs. Callers of forVehicle get the vehicle's existing sender, so
 * they share one record of sends.
 */
#include "PosSensorCommandSender.h"

#include "Vehicle.h"

#include "mavlink_enums.h"

#include <QElapsedTimer>

namespace {

qint64 monotonicMsecs()
{
    // Starts at the first call and serves all senders that use the default clock.
    static QElapsedTimer since;
    if (!since.isValid()) {
        since.start();
    }
    return since.elapsed();
}

} // namespace

PosSensorCommandSender::PosSensorCommandSender(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _clock(monotonicMsecs)
{
}

PosSensorCommandSender* PosSensorCommandSender::forVehicle(Vehicle* vehicle)
{
    if (!vehicle) {
        return nullptr;
    }
    if (auto* sender = vehicle->findChild<PosSensorCommandSender*>(QString(), Qt::FindDirectChildrenOnly)) {
        return sender;
    }
    return new PosSensorCommandSender(vehicle);
}

void PosSensorCommandSender::setClock(Clock clock)
{
    _clock = clock ? std::move(clock) : Clock(monotonicMsecs);
}

bool PosSensorCommandSender::send(int index, float param2, float param3)
{
    const qint64 now = _clock();
    const Key    key{ index, param2, param3 };
    const auto   last = _lastSent.constFind(key);
    // A dropped repeat does not renew the stored time, so a command repeated without pause still
    // goes out once per window.
    if (last != _lastSent.constEnd() && now - last.value() < repeatWindowMs) {
        ++_dropped;
        return false;
    }
    _lastSent.insert(key, now);
    ++_sent;
    _vehicle->sendCommandDirect(_vehicle->defaultComponentId(), MAV_CMD_MORVIK_POS_SENSOR_INFO, false, index, param2, param3);
    return true;
}
