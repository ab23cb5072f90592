/*
 * Forwards toolbox setup to the base tool and adds no behaviour.
 */
#include "MorvikMapCorrection.h"

MorvikMapCorrection::MorvikMapCorrection(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void MorvikMapCorrection::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
