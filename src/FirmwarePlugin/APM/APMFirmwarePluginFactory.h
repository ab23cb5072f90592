#pragma once

#include "FirmwarePluginFactory.h"

class APMFirmwarePlugin;

// Serves ArduPilot autopilots (MAV_AUTOPILOT 3): the plane, copter, rover and
// sub plugins by vehicle type, each made on first request. Other vehicle types
// get no plugin here (the manager then hands out the generic one).
class APMFirmwarePluginFactory : public FirmwarePluginFactory
{
    Q_OBJECT

public:
    FirmwarePlugin* pluginForAutopilot(int autopilotType, int vehicleType) override;
    QList<int> supportedFirmwareClasses() const override { return { MAV_AUTOPILOT_ARDUPILOTMEGA }; }

private:
    APMFirmwarePlugin* _planePlugin  = nullptr;
    APMFirmwarePlugin* _copterPlugin = nullptr;
    APMFirmwarePlugin* _roverPlugin  = nullptr;
    APMFirmwarePlugin* _subPlugin    = nullptr;
};
