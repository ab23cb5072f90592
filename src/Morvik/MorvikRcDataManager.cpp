#include "MorvikRcDataManager.h"

MorvikRcDataManager::MorvikRcDataManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void MorvikRcDataManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
