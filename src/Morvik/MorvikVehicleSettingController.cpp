#include "MorvikVehicleSettingController.h"

#include "MorvikAirframeType.h"
#include "MorvikFirmwareUpdateController.h"

#include <QtQml/qqml.h>

MorvikVehicleSettingController::MorvikVehicleSettingController(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
    , _currentAirframeType(new MorvikAirframeType(-1, 0, tr("Undefined"), this))
{
    qmlRegisterUncreatableType<MorvikVehicleSettingController>("Vantora.MorvikVehicleSettingController", 1, 0, "MorvikVehicleSettingController", QStringLiteral("Reference only"));
}

void MorvikVehicleSettingController::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    if (!_firmwareUpdateController) {
        _firmwareUpdateController = new MorvikFirmwareUpdateController(this);
    }
}
