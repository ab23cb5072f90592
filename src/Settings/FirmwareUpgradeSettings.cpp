/*
 * Defines the settings group for firmware upgrades.
 */
#include "FirmwareUpgradeSettings.h"

FirmwareUpgradeSettings::FirmwareUpgradeSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("FirmwareUpgrade"), QStringLiteral("FirmwareUpgrade"), parent)
{
    VNT_REGISTER_SETTINGS_TYPE(FirmwareUpgradeSettings);
}

// Separate from the defaultFirmwareType in AppSettings, which belongs to another settings group.
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, defaultFirmwareType)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, apmChibiOS)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, apmVehicleType)
