#include "MorvikTerrainController.h"

#include <QtQml/qqml.h>

MorvikTerrainController::MorvikTerrainController(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    qmlRegisterUncreatableType<MorvikTerrainController>("Vantora.MorvikTerrainController", 1, 0, "MorvikTerrainController", QStringLiteral("Reference only"));
}

void MorvikTerrainController::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
