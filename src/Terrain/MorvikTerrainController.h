#pragma once

#include "VntTool.h"

// Manages the local elevation files used for terrain following.
class MorvikTerrainController : public VntTool
{
    Q_OBJECT

public:
    MorvikTerrainController(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
