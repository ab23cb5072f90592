#pragma once

#include "SettingsGroup.h"

// The telemetry stream rates the station asks of ArduPilot vehicles, one
// setting per MAVLink data stream (-1: left to the vehicle). All seven are
// read from the settings file when the group is built; a change is announced
// with streamRateChanged so that the ArduPilot support can request the new
// rate from the vehicle. GUI thread only.
class APMMavlinkStreamRateSettings : public SettingsGroup
{
    Q_OBJECT

public:
    APMMavlinkStreamRateSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(streamRateRawSensors)
    DEFINE_SETTINGFACT(streamRateExtendedStatus)
    DEFINE_SETTINGFACT(streamRateRCChannels)
    DEFINE_SETTINGFACT(streamRatePosition)
    DEFINE_SETTINGFACT(streamRateExtra1)
    DEFINE_SETTINGFACT(streamRateExtra2)
    DEFINE_SETTINGFACT(streamRateExtra3)

    // The MAV_DATA_STREAM id a setting controls (0 for another fact).
    int streamIdForFact(const Fact* fact);

signals:
    // streamId: MAV_DATA_STREAM id; rate in Hz, or -1 when the vehicle decides.
    void streamRateChanged(int streamId, int rate);

private slots:
    void _updateStreamRate(const QVariant& value);
};
