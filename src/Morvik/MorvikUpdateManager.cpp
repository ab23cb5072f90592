#include "MorvikUpdateManager.h"

#include <QtQml/qqml.h>

MorvikUpdateManager::MorvikUpdateManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    qmlRegisterUncreatableType<MorvikUpdateManager>("Vantora.MorvikUpdateManager", 1, 0, "MorvikUpdateManager", QStringLiteral("Reference only"));
}

void MorvikUpdateManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
