#pragma once

#include "VntTool.h"

#include "mavlink_enums.h"

#include <QList>

class FirmwarePlugin;
class FirmwarePluginFactory;

// Hands every vehicle the firmware plugin of its autopilot and vehicle type:
// the registered factories are asked in enrolment order, and whatever none of
// them claims gets one shared generic plugin. Also tells which firmware and
// vehicle classes the station supports. GUI thread only.
class FirmwarePluginManager : public VntTool
{
    Q_OBJECT

public:
    FirmwarePluginManager(VntApplication* app, VntToolbox* toolbox);
    ~FirmwarePluginManager() override;

    // Also makes the ArduPilot stream-rate settings reach the active vehicle.
    void setToolbox(VntToolbox* toolbox) override;

    // Never null. Any pair of numbers is accepted (see FirmwarePluginFactory).
    FirmwarePlugin* pluginForAutopilot(int autopilotType, int vehicleType);

    // The factories' MAV_AUTOPILOT values in enrolment order, then generic (0).
    QList<int> supportedFirmwareClasses();

    // The vehicle classes of firmwareClass; empty (with a warning) for a class
    // no factory serves, except generic.
    QList<int> supportedVehicleClasses(int firmwareClass);

    // The factory serving firmwareClass, or null.
    FirmwarePluginFactory* _factoryForAutopilot(int firmwareClass);

private:
    FirmwarePlugin* _genericPlugin = nullptr;
    QList<int>      _supportedFirmwareClasses;
};
