#pragma once

#include "SettingsGroup.h"

// The telemetry stream rates the station asks of ArduPilot vehicles, one
// setting per MAVLink data stream (-1: left to the vehicle). All seven are
// read from the settings file when the group is built; a change is announced
// with streamRateChanged, which the ArduPilot support turns into a request
// to the active vehicle (APMFirmwarePlugin::followStreamRateSettings): this
// group knows no vehicles. GUI thread only.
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
    void _updateStreamRateRawSensors(QVariant value);
    void _updateStreamRateExtendedStatus(QVariant value);
    void _updateStreamRateRCChannels(QVariant value);
    void _updateStreamRatePosition(QVariant value);
    void _updateStreamRateExtra1(QVariant value);
    void _updateStreamRateExtra2(QVariant value);
    void _updateStreamRateExtra3(QVariant value);

private:
    void _updateStreamRate(int streamId, const QVariant& value);
};
