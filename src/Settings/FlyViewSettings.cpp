/*
 * Defines the settings group for the fly view; it stores values and leaves their use to the code
 * that reads them.
 */
#include "FlyViewSettings.h"

FlyViewSettings::FlyViewSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("FlyView"), QStringLiteral("FlyView"), parent)
{
    VNT_REGISTER_SETTINGS_TYPE(FlyViewSettings);
}

// The altitude limits and the three warning distances are independent facts: this class does not
// compare them, so changing one leaves the others as they are.
DECLARE_SETTINGSFACT(FlyViewSettings, guidedMinimumAltitude)
DECLARE_SETTINGSFACT(FlyViewSettings, guidedMaximumAltitude)
DECLARE_SETTINGSFACT(FlyViewSettings, showLogReplayStatusBar)
DECLARE_SETTINGSFACT(FlyViewSettings, alternateInstrumentPanel)
DECLARE_SETTINGSFACT(FlyViewSettings, showAdditionalIndicatorsCompass)
DECLARE_SETTINGSFACT(FlyViewSettings, lockNoseUpCompass)
DECLARE_SETTINGSFACT(FlyViewSettings, keepMapCenteredOnVehicle)
DECLARE_SETTINGSFACT(FlyViewSettings, showSimpleCameraControl)
DECLARE_SETTINGSFACT(FlyViewSettings, showSkydroidCameraControl)
DECLARE_SETTINGSFACT(FlyViewSettings, maxGoToLocationDistance)
DECLARE_SETTINGSFACT(FlyViewSettings, showLidarDistanceImage)
DECLARE_SETTINGSFACT(FlyViewSettings, firstWarningAvoidanceDistance)
DECLARE_SETTINGSFACT(FlyViewSettings, secondWarningAvoidanceDistance)
DECLARE_SETTINGSFACT(FlyViewSettings, thirdWarningAvoidanceDistance)
