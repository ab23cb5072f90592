#include "VehicleTuningRates.h"

VehicleTuningRates::VehicleTuningRates(const QList<uint32_t>& messages, Hooks hooks)
    : _messages(messages)
    , _hooks(std::move(hooks))
{
}

void VehicleTuningRates::setTuningMode(bool on)
{
    if (on == _tuningMode) {
        return;
    }
    _tuningMode = on;
    if (on) {
        _waitingForRates = true;
        _knownRates.clear();
        if (!_messages.isEmpty() && _hooks.requestInterval) {
            _hooks.requestInterval(_messages.first());
        }
        return;
    }
    if (_waitingForRates) {
        // Nothing was changed yet, so there is nothing to put back.
        _waitingForRates = false;
        return;
    }
    _nextRateIndex = 0;
    _rateStep();
}

void VehicleTuningRates::commandAcknowledged(int command)
{
    if (command == cmdGetMessageInterval) {
        // The answer may come after the acknowledgement: the message whose rate
        // is still unknown is asked for again.
        if (_waitingForRates && _knownRates.count() < _messages.count() && _hooks.requestInterval) {
            _hooks.requestInterval(_messages.at(_knownRates.count()));
        }
    } else if (command == cmdSetMessageInterval) {
        if (_nextRateIndex >= 0) {
            _rateStep();
        }
    }
}

void VehicleTuningRates::messageIntervalReceived(uint32_t messageId, int32_t intervalUs)
{
    if (!_waitingForRates || !_messages.contains(messageId)) {
        return;
    }
    _knownRates[messageId] = intervalUs;
    if (_knownRates.count() == _messages.count()) {
        _waitingForRates = false;
        _nextRateIndex   = 0;
        _rateStep();
    }
}

void VehicleTuningRates::_rateStep()
{
    // A message whose rate needs no change sends no command, so no
    // acknowledgement would ever move the walk on: go straight to the next.
    while (_nextRateIndex >= 0) {
        if (_nextRateIndex >= _messages.count()) {
            _nextRateIndex = -1;
            return;
        }
        const uint32_t messageId = _messages.at(_nextRateIndex);
        const int      knownRate = _knownRates.value(messageId);
        // Signed comparison: -1 (stream off) is left alone.
        const bool     send      = knownRate > tuningIntervalUs || knownRate == 0;
        if (send && _hooks.setInterval) {
            _hooks.setInterval(messageId, _tuningMode ? tuningIntervalUs : knownRate);
        }
        if (_nextRateIndex == 0 && _hooks.setLiveUpdates) {
            _hooks.setLiveUpdates(_tuningMode);
        }
        _nextRateIndex++;
        if (send) {
            return;     // the acknowledgement runs the next step
        }
    }
}
