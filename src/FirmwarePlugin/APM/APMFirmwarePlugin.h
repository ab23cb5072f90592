#pragma once

#include "FirmwarePlugin.h"

// The firmware plugin of ArduPilot vehicles; the copter, plane, rover and sub
// plugins derive from it.
class APMFirmwarePlugin : public FirmwarePlugin
{
    Q_OBJECT

public:
    // Every construction registers the ArduPilot setup controllers for QML again, harmlessly.
    APMFirmwarePlugin();

    // Shared by every ArduPilot plugin (APMFirmwarePluginMissionCommands.cpp).
    QList<MAV_CMD> supportedMissionCommands(VehicleClass_t vehicleClass) override;
    QString        missionCommandOverrides(VehicleClass_t vehicleClass) const override;
};
