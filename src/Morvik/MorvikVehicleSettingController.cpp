#include "MorvikVehicleSettingController.h"

#include <QtQml/qqml.h>

MorvikVehicleSettingController::MorvikVehicleSettingController(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
    qmlRegisterUncreatableType<MorvikVehicleSettingController>("Vantora.MorvikVehicleSettingController", 1, 0, "MorvikVehicleSettingController", QStringLiteral("Reference only"));
}

void MorvikVehicleSettingController::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}
