#pragma once

#include "SettingsGroup.h"

// Where the station finds the vendor's account server and SMS gateway.
// Stored under "MorvikAccount"; every address is empty by default, and
// nothing connects or sends while it is. The key filler and the gateway's API
// password are secrets kept in the credential store.
class MorvikAccountSettings : public SettingsGroup
{
    Q_OBJECT

public:
    MorvikAccountSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(accountServerHost)
    DEFINE_SETTINGFACT(accountServerPort)
    DEFINE_SETTINGFACT(accountServerCaFile)
    DEFINE_SETTINGFACT(accountKeyFiller)
    DEFINE_SETTINGFACT(smsGatewayUrl)
    DEFINE_SETTINGFACT(smsGatewayAccount)
    DEFINE_SETTINGFACT(smsGatewayPassword)
};
