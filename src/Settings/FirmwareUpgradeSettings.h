#pragma once

#include "SettingsGroup.h"

// Choices of the firmware-upgrade page. Stored in the settings file under
// "FirmwareUpgrade".
class FirmwareUpgradeSettings : public SettingsGroup
{
    Q_OBJECT

public:
    FirmwareUpgradeSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(defaultFirmwareType)
    DEFINE_SETTINGFACT(apmChibiOS)
    DEFINE_SETTINGFACT(apmVehicleType)
};
