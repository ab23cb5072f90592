#include "ADSBVehicleManager.h"

ADSBVehicleManager::ADSBVehicleManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void ADSBVehicleManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
