#pragma once

#include "VntTool.h"

// Collects ADS-B traffic reports from vehicles and from an SBS-1 server.
// TODO: traffic list and the SBS-1 reader.
class ADSBVehicleManager : public VntTool
{
    Q_OBJECT

public:
    ADSBVehicleManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
