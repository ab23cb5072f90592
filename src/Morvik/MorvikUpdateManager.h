#pragma once

#include "VntTool.h"

// Looks for updates of the station and of the vendor's flight controller firmware.
class MorvikUpdateManager : public VntTool
{
    Q_OBJECT

public:
    MorvikUpdateManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
