/*
 * Turns a changed stream-rate setting into one signal that carries the MAVLink stream id and the
 * new rate. Each setting's change signal is connected to a slot of its own, the slot adds the
 * stream id, and _updateStreamRate emits the result. streamIdForFact gives the same pairing to
 * callers that hold a setting rather than a change. No vehicle is contacted from here.
 */
#include "APMMavlinkStreamRateSettings.h"

namespace {
// MAV_DATA_STREAM ids of the common message set.
constexpr int kStreamRawSensors     = 1;
constexpr int kStreamExtendedStatus = 2;
constexpr int kStreamRCChannels     = 3;
constexpr int kStreamPosition       = 6;
constexpr int kStreamExtra1         = 10;
constexpr int kStreamExtra2         = 11;
constexpr int kStreamExtra3         = 12;
}

APMMavlinkStreamRateSettings::APMMavlinkStreamRateSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("APMMavlinkStreamRate"), QStringLiteral("APMMavlinkStreamRate"), parent)
{
    VNT_REGISTER_SETTINGS_TYPE(APMMavlinkStreamRateSettings);

    // The change signal hands over only the new value, not the setting it came from, which is why
    // each setting needs its own slot.
    connect(streamRateRawSensors(),     &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRateRawSensors);
    connect(streamRateExtendedStatus(), &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRateExtendedStatus);
    connect(streamRateRCChannels(),     &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRateRCChannels);
    connect(streamRatePosition(),       &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRatePosition);
    connect(streamRateExtra1(),         &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRateExtra1);
    connect(streamRateExtra2(),         &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRateExtra2);
    connect(streamRateExtra3(),         &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRateExtra3);
}

int APMMavlinkStreamRateSettings::streamIdForFact(const Fact* fact)
{
    // Compares addresses, so only this group's own Fact objects are recognised; a copy or a
    // like-named fact from elsewhere gives 0.
    if (fact == streamRateRawSensors())     return kStreamRawSensors;
    if (fact == streamRateExtendedStatus()) return kStreamExtendedStatus;
    if (fact == streamRateRCChannels())     return kStreamRCChannels;
    if (fact == streamRatePosition())       return kStreamPosition;
    if (fact == streamRateExtra1())         return kStreamExtra1;
    if (fact == streamRateExtra2())         return kStreamExtra2;
    if (fact == streamRateExtra3())         return kStreamExtra3;
    return 0;
}

void APMMavlinkStreamRateSettings::_updateStreamRateRawSensors(QVariant value)     { _updateStreamRate(kStreamRawSensors, value); }
void APMMavlinkStreamRateSettings::_updateStreamRateExtendedStatus(QVariant value) { _updateStreamRate(kStreamExtendedStatus, value); }
void APMMavlinkStreamRateSettings::_updateStreamRateRCChannels(QVariant value)     { _updateStreamRate(kStreamRCChannels, value); }
void APMMavlinkStreamRateSettings::_updateStreamRatePosition(QVariant value)       { _updateStreamRate(kStreamPosition, value); }
void APMMavlinkStreamRateSettings::_updateStreamRateExtra1(QVariant value)         { _updateStreamRate(kStreamExtra1, value); }
void APMMavlinkStreamRateSettings::_updateStreamRateExtra2(QVariant value)         { _updateStreamRate(kStreamExtra2, value); }
void APMMavlinkStreamRateSettings::_updateStreamRateExtra3(QVariant value)         { _updateStreamRate(kStreamExtra3, value); }

void APMMavlinkStreamRateSettings::_updateStreamRate(int streamId, const QVariant& value)
{
    // Position set to 3 Hz leaves here as streamRateChanged(6, 3). A rate of -1 passes through
    // unchanged, and a value that is no number becomes 0.
    emit streamRateChanged(streamId, value.toInt());
}

// Another stream needs an entry here and in the header, an id constant, a connection, a slot and a
// line in streamIdForFact.
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateRawSensors)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateExtendedStatus)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateRCChannels)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRatePosition)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateExtra1)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateExtra2)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateExtra3)
