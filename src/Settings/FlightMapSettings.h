#pragma once

#include "SettingsGroup.h"

// Map provider and map type of the flight maps. Stored in the settings file
// under "FlightMap".
class FlightMapSettings : public SettingsGroup
{
    Q_OBJECT

public:
    FlightMapSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(mapProvider)
    DEFINE_SETTINGFACT(mapType)
};
