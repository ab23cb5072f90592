#pragma once

#include "VntTool.h"

// Manages the offline map sets of the tile cache for the offline-maps page.
class VntMapEngineManager : public VntTool
{
    Q_OBJECT

public:
    VntMapEngineManager(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
