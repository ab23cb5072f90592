/*
 * Defines the settings group that holds the chosen map provider and map type as separate values.
 */
#include "FlightMapSettings.h"

FlightMapSettings::FlightMapSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("FlightMap"), QStringLiteral("FlightMap"), parent)
{
    VNT_REGISTER_SETTINGS_TYPE(FlightMapSettings);
}

DECLARE_SETTINGSFACT(FlightMapSettings, mapProvider)
DECLARE_SETTINGSFACT(FlightMapSettings, mapType)
