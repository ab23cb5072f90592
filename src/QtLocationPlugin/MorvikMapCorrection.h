#pragma once

#include "VntTool.h"

// Converts coordinates between WGS-84 and the GCJ-02 datum used by some map providers.
class MorvikMapCorrection : public VntTool
{
    Q_OBJECT

public:
    MorvikMapCorrection(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
