#include "MorvikMissionController.h"

#include <QtQml/qqml.h>

MorvikMissionController::MorvikMissionController(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    qmlRegisterUncreatableType<MorvikMissionController>("Vantora.MorvikMissionController", 1, 0, "MorvikMissionController", QStringLiteral("Reference only"));
}

void MorvikMissionController::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
