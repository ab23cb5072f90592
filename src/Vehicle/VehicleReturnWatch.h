#pragma once

#include <QHash>

#include <cstdint>

// Notices that a vehicle came back or started afresh, so that the station sets
// up again what its connect sequence set up (stream requests, message
// intervals) and reads again what a restart may change (the home position).
//
// A vehicle returns when, after the link was lost (communication lost, or its
// link connected anew) or after its streams stopped (its attitude went stale,
// as it does when a restarted vehicle is back before the link was declared
// lost), the autopilot's next HEARTBEAT arrives. It restarted
// when the boot time a message carries goes back (by more than
// bootTimeSlackMs, so that reordered frames do not count) or when its
// HEARTBEAT's system state falls back to boot from a running state.
// Pure bookkeeping, fed by the vehicle's receive path; GUI thread only.
class VehicleReturnWatch
{
public:
    enum class Event {
        None,
        Returned,      // heard again after the link was lost or connected anew
        Restarted,     // its boot time went back, or it reports booting again
    };

    static constexpr uint32_t bootTimeSlackMs = 2000;

    // The vehicle went silent on every link (true) or was heard again (false).
    void communicationLost(bool lost);
    // One of its links connected anew (a TCP link that connected again).
    void linkReconnected() { _awaitingReturn = true; }
    // Its streamed values went quiet (true) or came again (false).
    void streamsStopped(bool stopped) { _streamsStopped = stopped; }

    // The autopilot's HEARTBEAT with its system state (MAV_STATE).
    Event heartbeat(uint8_t systemStatus);
    // A message carrying time_boot_ms; each message id is followed on its own.
    Event bootTime(uint32_t messageId, uint32_t timeBootMs);

private:
    bool _awaitingReturn = false;
    bool _streamsStopped = false;
    int  _lastSystemStatus = -1;
    QHash<uint32_t, uint32_t> _lastBootTimes;
};
