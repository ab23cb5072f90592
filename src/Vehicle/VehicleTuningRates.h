#pragma once

#include <QList>
#include <QMap>

#include <cstdint>
#include <functional>

// The high-rate telemetry mode of the tuning pages: asks the vehicle for the
// current intervals of the tuning messages, then walks the list setting each
// slower stream to tuningIntervalUs (and, when the mode is turned off, back
// to the interval it had). Each interval change waits for the acknowledgement
// of MAV_CMD_SET_MESSAGE_INTERVAL before the next; a message that already
// streams fast enough needs no command and the walk moves on at once.
//
// The owner sends the commands through the hooks and reports every
// acknowledgement of the two interval commands and every MESSAGE_INTERVAL.
// GUI thread only.
class VehicleTuningRates
{
public:
    static constexpr int tuningIntervalUs       = 10000;   // 100 Hz
    static constexpr int cmdGetMessageInterval  = 510;     // MAV_CMD_GET_MESSAGE_INTERVAL
    static constexpr int cmdSetMessageInterval  = 511;     // MAV_CMD_SET_MESSAGE_INTERVAL

    struct Hooks {
        std::function<void(uint32_t messageId)>                 requestInterval;
        std::function<void(uint32_t messageId, int intervalUs)> setInterval;
        // Switches batching of the telemetry facts off (true) or on (false).
        std::function<void(bool live)>                          setLiveUpdates;
    };

    VehicleTuningRates(const QList<uint32_t>& messages, Hooks hooks);

    void setTuningMode(bool on);
    // Every COMMAND_ACK, whether or not it answered one of this walk's commands.
    void commandAcknowledged(int command);
    void messageIntervalReceived(uint32_t messageId, int32_t intervalUs);

    bool tuningMode() const      { return _tuningMode; }
    bool waitingForRates() const { return _waitingForRates; }
    // Index of the next message to set; -1 when no walk runs.
    int  nextRateIndex() const   { return _nextRateIndex; }

private:
    void _rateStep();

    QList<uint32_t>      _messages;
    Hooks                _hooks;
    bool                 _tuningMode      = false;
    bool                 _waitingForRates = false;
    int                  _nextRateIndex   = -1;
    QMap<uint32_t, int>  _knownRates;
};
