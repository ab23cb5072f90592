#pragma once

#include "VntTool.h"

// Lists, edits, saves, uploads and follows the vendor's missions.
class MorvikMissionController : public VntTool
{
    Q_OBJECT

public:
    MorvikMissionController(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
