#pragma once

#include "SettingsGroup.h"

// Preferences of the fly view: guided-action limits, instruments, camera
// controls and obstacle warning distances. Stored in the settings file under
// "FlyView".
class FlyViewSettings : public SettingsGroup
{
    Q_OBJECT

public:
    FlyViewSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(guidedMinimumAltitude)
    DEFINE_SETTINGFACT(guidedMaximumAltitude)
    DEFINE_SETTINGFACT(showLogReplayStatusBar)
    DEFINE_SETTINGFACT(alternateInstrumentPanel)
    DEFINE_SETTINGFACT(showAdditionalIndicatorsCompass)
    DEFINE_SETTINGFACT(lockNoseUpCompass)
    DEFINE_SETTINGFACT(keepMapCenteredOnVehicle)
    DEFINE_SETTINGFACT(showSimpleCameraControl)
    DEFINE_SETTINGFACT(showSkydroidCameraControl)
    DEFINE_SETTINGFACT(maxGoToLocationDistance)
    DEFINE_SETTINGFACT(showLidarDistanceImage)
    DEFINE_SETTINGFACT(firstWarningAvoidanceDistance)
    DEFINE_SETTINGFACT(secondWarningAvoidanceDistance)
    DEFINE_SETTINGFACT(thirdWarningAvoidanceDistance)
};
