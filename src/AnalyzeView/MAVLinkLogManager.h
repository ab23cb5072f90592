#pragma once

#include "VntTool.h"

// Streams onboard logs from the vehicle and uploads them.
class MAVLinkLogManager : public VntTool
{
    Q_OBJECT

public:
    MAVLinkLogManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
