#pragma once

#include "SettingsGroup.h"

// Survey-in and fixed-position settings of the RTK GPS base station, read when a
// receiver connects. Stored in the settings file under "RTK".
class RTKSettings : public SettingsGroup
{
    Q_OBJECT

public:
    RTKSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(surveyInAccuracyLimit)
    DEFINE_SETTINGFACT(surveyInMinObservationDuration)
    DEFINE_SETTINGFACT(useFixedBasePosition)
    DEFINE_SETTINGFACT(fixedBasePositionLatitude)
    DEFINE_SETTINGFACT(fixedBasePositionLongitude)
    DEFINE_SETTINGFACT(fixedBasePositionAltitude)
    DEFINE_SETTINGFACT(fixedBasePositionAccuracy)
};
