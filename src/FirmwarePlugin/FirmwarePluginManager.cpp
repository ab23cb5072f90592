#include "FirmwarePluginManager.h"

FirmwarePluginManager::FirmwarePluginManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void FirmwarePluginManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
