#pragma once

#include "FactPanelController.h"

// Source for the RC channel monitor: turns the vehicle's all-channels RC
// signal into a channel count and one signal per channel value, so a display
// can size itself and move one bar at a time. GUI thread only.
class RCChannelMonitorController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelCountChanged)

public:
    static constexpr int maxChannels = 18;

    explicit RCChannelMonitorController(QObject* parent = nullptr);

    int channelCount() const { return _channelCount; }

signals:
    void channelCountChanged(int channelCount);
    // channel is zero-based.
    void channelRCValueChanged(int channel, int rcValue);

public slots:
    // A count of 0 changes nothing, so the count never falls back to 0; values
    // of -1 (no value for that channel) are skipped.
    void _rcChannelsChanged(int channelCount, int pwmValues[maxChannels]);

private:
    int _channelCount = 0;
};
