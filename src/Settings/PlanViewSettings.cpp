/*
 * Defines the settings group for the plan view, stored under "PlanView".
 */
#include "PlanViewSettings.h"

PlanViewSettings::PlanViewSettings(QObject* parent)
    : SettingsGroup(QStringLiteral("PlanView"), QStringLiteral("PlanView"), parent)
{
    VNT_REGISTER_SETTINGS_TYPE(PlanViewSettings);
}

// Each name has to agree with its declaration in the header, so a setting is added or renamed in
// both places.
DECLARE_SETTINGSFACT(PlanViewSettings, displayPresetsTabFirst)
DECLARE_SETTINGSFACT(PlanViewSettings, showMissionItemStatus)
DECLARE_SETTINGSFACT(PlanViewSettings, takeoffItemNotRequired)
DECLARE_SETTINGSFACT(PlanViewSettings, useConditionGate)
DECLARE_SETTINGSFACT(PlanViewSettings, showGimbalOnlyWhenSet)
DECLARE_SETTINGSFACT(PlanViewSettings, vtolTransitionDistance)
DECLARE_SETTINGSFACT(PlanViewSettings, rerouteMaxDistance)
