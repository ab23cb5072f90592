#pragma once

#include "SettingsGroup.h"

// Limits of offline map downloads. Stored in the settings file under
// "OfflineMaps".
class OfflineMapsSettings : public SettingsGroup
{
    Q_OBJECT

public:
    OfflineMapsSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(minZoomLevelDownload)
    DEFINE_SETTINGFACT(maxZoomLevelDownload)
    DEFINE_SETTINGFACT(maxTilesForDownload)
};
