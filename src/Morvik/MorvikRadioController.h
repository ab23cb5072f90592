#pragma once

#include "VntTool.h"

// Radio calibration and switch functions of the vendor's flight controller.
class MorvikRadioController : public VntTool
{
    Q_OBJECT

public:
    MorvikRadioController(VntApplication* app, VntToolbox* toolbox);

    void setToolbox(VntToolbox* toolbox) override;
};
