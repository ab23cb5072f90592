#include "GPSManager.h"

GPSManager::GPSManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void GPSManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
