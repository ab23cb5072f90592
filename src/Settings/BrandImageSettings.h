#pragma once

#include "SettingsGroup.h"

// The user's own brand images for the indoor and outdoor colour schemes. Stored
// in the settings file under "Branding".
class BrandImageSettings : public SettingsGroup
{
    Q_OBJECT

public:
    BrandImageSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(userBrandImageIndoor)
    DEFINE_SETTINGFACT(userBrandImageOutdoor)
};
