#pragma once

#include "SettingsGroup.h"

// The SBS-1 server that ADS-B traffic is read from, read once when the ADS-B
// manager starts. Stored in the settings file under "ADSBVehicleManager".
class ADSBVehicleManagerSettings : public SettingsGroup
{
    Q_OBJECT

public:
    ADSBVehicleManagerSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(adsbServerConnectEnabled)
    DEFINE_SETTINGFACT(adsbServerHostAddress)
    DEFINE_SETTINGFACT(adsbServerPort)
};
