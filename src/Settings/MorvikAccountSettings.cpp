/*
 * Defines the settings group for the account server and SMS gateway, and marks two of its values
 * as secret.
 */
#include "MorvikAccountSettings.h"

MorvikAccountSettings::MorvikAccountSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("MorvikAccount"), QStringLiteral("MorvikAccount"), parent)
{
    VNT_REGISTER_SETTINGS_TYPE(MorvikAccountSettings);
    // These strings must match the fact names below exactly; the other five settings are not
    // listed as secret.
    _secretFactNames = { QStringLiteral("accountKeyFiller"), QStringLiteral("smsGatewayPassword") };
}

DECLARE_SETTINGSFACT(MorvikAccountSettings, accountServerHost)
DECLARE_SETTINGSFACT(MorvikAccountSettings, accountServerPort)
DECLARE_SETTINGSFACT(MorvikAccountSettings, accountServerCaFile)
DECLARE_SETTINGSFACT(MorvikAccountSettings, accountKeyFiller)
DECLARE_SETTINGSFACT(MorvikAccountSettings, smsGatewayUrl)
DECLARE_SETTINGSFACT(MorvikAccountSettings, smsGatewayAccount)
DECLARE_SETTINGSFACT(MorvikAccountSettings, smsGatewayPassword)
