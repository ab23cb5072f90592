#pragma once

#include "FirmwarePluginFactory.h"

class PX4FirmwarePlugin;

// Serves PX4-type autopilots (MAV_AUTOPILOT 12), the vendor's flight
// controller among them: one plugin for every vehicle type, made on first request.
class PX4FirmwarePluginFactory : public FirmwarePluginFactory
{
    Q_OBJECT

public:
    FirmwarePlugin* pluginForAutopilot(int autopilotType, int vehicleType) override;
    QList<int> supportedFirmwareClasses() const override { return { MAV_AUTOPILOT_PX4 }; }

private:
    PX4FirmwarePlugin* _plugin = nullptr;
};
