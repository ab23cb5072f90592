/*
 * Turns link losses, stopped streams, heartbeats and boot times into None, Returned or Restarted.
 * A loss only sets a flag; the next heartbeat reports it and clears it. The caller acts on the
 * returned event, as nothing is signalled from here.
 */
#include "VehicleReturnWatch.h"

namespace {

// MAV_STATE values.
constexpr int stateBoot    = 1;
constexpr int stateStandby = 3;

} // namespace

void VehicleReturnWatch::communicationLost(bool lost)
{
    // Hearing the vehicle again does not clear the flag, or heartbeat() would have no return to
    // report.
    if (lost) {
        _awaitingReturn = true;
    }
}

VehicleReturnWatch::Event VehicleReturnWatch::heartbeat(uint8_t systemStatus)
{
    const int previous = _lastSystemStatus;
    _lastSystemStatus  = systemStatus;
    // The state starts at -1, so a first heartbeat in boot state is no restart; 4 followed by 1 is
    // one.
    if (previous >= stateStandby && systemStatus <= stateBoot) {
        _awaitingReturn = false;
        _streamsStopped = false;
        _lastBootTimes.clear();
        return Event::Restarted;
    }
    if (_awaitingReturn || _streamsStopped) {
        _awaitingReturn = false;
        _streamsStopped = false;
        return Event::Returned;
    }
    return Event::None;
}

VehicleReturnWatch::Event VehicleReturnWatch::bootTime(uint32_t messageId, uint32_t timeBootMs)
{
    auto it = _lastBootTimes.find(messageId);
    if (it == _lastBootTimes.end()) {
        _lastBootTimes.insert(messageId, timeBootMs);
        return Event::None;
    }
    const uint32_t previous = it.value();
    it.value() = timeBootMs;
    // After 10000, a time of 7999 is a restart (9999 < 10000), while 8000 still passes as a late
    // frame.
    if (timeBootMs + bootTimeSlackMs < previous) {
        // Every message's clock restarted with it: follow them afresh.
        _lastBootTimes.clear();
        _lastBootTimes.insert(messageId, timeBootMs);
        return Event::Restarted;
    }
    return Event::None;
}
