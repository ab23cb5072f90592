#pragma once

#include "SettingsGroup.h"

// Addresses and ids of the vendor's station services: the update check, the
// telemetry upload and the local RC data server. Stored under
// "MorvikServices"; every address and id is empty by default, and nothing is
// sent while it is. The distribution service's keys are secrets kept in the
// credential store.
class MorvikServicesSettings : public SettingsGroup
{
    Q_OBJECT

public:
    MorvikServicesSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(updateServiceUrl)
    DEFINE_SETTINGFACT(updateApiKey)
    DEFINE_SETTINGFACT(updateAppKey)
    DEFINE_SETTINGFACT(cloudDriveUrl)
    DEFINE_SETTINGFACT(cloudDriveShare)
    DEFINE_SETTINGFACT(cloudDriveCode)
    DEFINE_SETTINGFACT(telemetryUploadEnabled)
    DEFINE_SETTINGFACT(telemetryUploadHost)
    DEFINE_SETTINGFACT(telemetryUploadSenderId)
};
