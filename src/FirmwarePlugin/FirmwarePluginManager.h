#pragma once

#include "VntTool.h"

// Picks the firmware plugin that serves a vehicle's autopilot and vehicle type.
class FirmwarePluginManager : public VntTool
{
    Q_OBJECT

public:
    FirmwarePluginManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
