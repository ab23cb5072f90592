#include "MorvikCloudUploadManager.h"

MorvikCloudUploadManager::MorvikCloudUploadManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void MorvikCloudUploadManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
