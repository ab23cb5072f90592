/*
 * Defines the settings group for the two brand images, whose section name "Branding" differs from
 * the group name "BrandImage".
 */
#include "BrandImageSettings.h"

BrandImageSettings::BrandImageSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("BrandImage"), QStringLiteral("Branding"), parent)
{
    VNT_REGISTER_SETTINGS_TYPE(BrandImageSettings);
}

DECLARE_SETTINGSFACT(BrandImageSettings, userBrandImageIndoor)
DECLARE_SETTINGSFACT(BrandImageSettings, userBrandImageOutdoor)
