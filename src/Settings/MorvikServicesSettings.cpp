/*
 * Defines the settings group for the update, cloud-drive and telemetry-upload services, and marks
 * two of its values as secret.
 */
#include "MorvikServicesSettings.h"

MorvikServicesSettings::MorvikServicesSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("MorvikServices"), QStringLiteral("MorvikServices"), parent)
{
    VNT_REGISTER_SETTINGS_TYPE(MorvikServicesSettings);
    // Each string must match its fact name below exactly, so renaming either key means changing it
    // here, in the macro line and in the header.
    _secretFactNames = { QStringLiteral("updateApiKey"), QStringLiteral("updateAppKey") };
}

DECLARE_SETTINGSFACT(MorvikServicesSettings, updateServiceUrl)
DECLARE_SETTINGSFACT(MorvikServicesSettings, updateApiKey)
DECLARE_SETTINGSFACT(MorvikServicesSettings, updateAppKey)
DECLARE_SETTINGSFACT(MorvikServicesSettings, cloudDriveUrl)
DECLARE_SETTINGSFACT(MorvikServicesSettings, cloudDriveShare)
DECLARE_SETTINGSFACT(MorvikServicesSettings, cloudDriveCode)
DECLARE_SETTINGSFACT(MorvikServicesSettings, telemetryUploadEnabled)
DECLARE_SETTINGSFACT(MorvikServicesSettings, telemetryUploadHost)
DECLARE_SETTINGSFACT(MorvikServicesSettings, telemetryUploadSenderId)
