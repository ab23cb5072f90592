/*
 * Connects to the vehicle on construction, if there is one, and splits each report of all channels
 * into single signals.
 */
#include "RCChannelMonitorController.h"

#include "Vehicle.h"

RCChannelMonitorController::RCChannelMonitorController(QObject* parent)
    : FactPanelController(parent)
{
    if (_vehicle) {
        connect(_vehicle, &Vehicle::rcChannelsChanged, this, &RCChannelMonitorController::_rcChannelsChanged);
    }
}

void RCChannelMonitorController::_rcChannelsChanged(int channelCount, int pwmValues[maxChannels])
{
    for (int channel = 0; channel < channelCount && channel < maxChannels; ++channel) {
        // Checked inside the loop, so a report without channels never gets here. The count is
        // signalled before the first value, letting a display create its bars in time.
        if (_channelCount != channelCount) {
            _channelCount = channelCount;
            emit channelCountChanged(_channelCount);
        }
        if (pwmValues[channel] != -1) {
            emit channelRCValueChanged(channel, pwmValues[channel]);
        }
    }
}
