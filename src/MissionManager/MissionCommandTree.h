#pragma once

#include "VntTool.h"

// The metadata of every mission command, built from the command JSON resources.
class MissionCommandTree : public VntTool
{
    Q_OBJECT

public:
    MissionCommandTree(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
