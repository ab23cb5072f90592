#pragma once

#include "VntTool.h"

// Keeps the map reference items (polygons and lines) of the vendor's missions.
class MorvikMapItemManger : public VntTool
{
    Q_OBJECT

public:
    MorvikMapItemManger(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
