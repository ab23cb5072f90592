/*
 * Defines the settings group that bounds offline map downloads by a lowest and highest zoom level
 * and by a number of tiles.
 */
#include "OfflineMapsSettings.h"

OfflineMapsSettings::OfflineMapsSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("OfflineMaps"), QStringLiteral("OfflineMaps"), parent)
{
    VNT_REGISTER_SETTINGS_TYPE(OfflineMapsSettings);
}

DECLARE_SETTINGSFACT(OfflineMapsSettings, minZoomLevelDownload)
DECLARE_SETTINGSFACT(OfflineMapsSettings, maxZoomLevelDownload)
DECLARE_SETTINGSFACT(OfflineMapsSettings, maxTilesForDownload)
