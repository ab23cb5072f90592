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

    for (Fact* fact : { streamRateRawSensors(), streamRateExtendedStatus(), streamRateRCChannels(), streamRatePosition(),
                        streamRateExtra1(), streamRateExtra2(), streamRateExtra3() }) {
        connect(fact, &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRate);
    }
}

int APMMavlinkStreamRateSettings::streamIdForFact(const Fact* fact)
{
    if (fact == streamRateRawSensors())     return kStreamRawSensors;
    if (fact == streamRateExtendedStatus()) return kStreamExtendedStatus;
    if (fact == streamRateRCChannels())     return kStreamRCChannels;
    if (fact == streamRatePosition())       return kStreamPosition;
    if (fact == streamRateExtra1())         return kStreamExtra1;
    if (fact == streamRateExtra2())         return kStreamExtra2;
    if (fact == streamRateExtra3())         return kStreamExtra3;
    return 0;
}

void APMMavlinkStreamRateSettings::_updateStreamRate(const QVariant& value)
{
    const int streamId = streamIdForFact(qobject_cast<Fact*>(sender()));
    if (streamId != 0) {
        emit streamRateChanged(streamId, value.toInt());
    }
}

DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateRawSensors)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateExtendedStatus)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateRCChannels)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRatePosition)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateExtra1)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateExtra2)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateExtra3)
