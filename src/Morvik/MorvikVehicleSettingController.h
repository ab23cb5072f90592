#pragma once

#include "VntTool.h"

// Settings of the vendor's flight controller: airframe, battery, gains, calibration, sensors and SD card.
class MorvikVehicleSettingController : public VntTool
{
    Q_OBJECT

public:
    MorvikVehicleSettingController(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
