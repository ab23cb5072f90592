#pragma once

#include "VntTool.h"

// Client for the vendor's RC data service.
class MorvikRcDataManager : public VntTool
{
    Q_OBJECT

public:
    MorvikRcDataManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
