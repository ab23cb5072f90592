#pragma once

#include "SettingsGroup.h"

// Preferences of the plan view and the mission editor. Stored in the settings
// file under "PlanView".
class PlanViewSettings : public SettingsGroup
{
    Q_OBJECT

public:
    PlanViewSettings(QObject* parent = nullptr);

    DEFINE_SETTINGFACT(displayPresetsTabFirst)
    DEFINE_SETTINGFACT(showMissionItemStatus)
    DEFINE_SETTINGFACT(takeoffItemNotRequired)
    DEFINE_SETTINGFACT(useConditionGate)
    DEFINE_SETTINGFACT(showGimbalOnlyWhenSet)
    DEFINE_SETTINGFACT(vtolTransitionDistance)
    DEFINE_SETTINGFACT(rerouteMaxDistance)
};
