#include "UASMessageHandler.h"

#include "VntApplication.h"

namespace {
constexpr int lastErrorSeverity = 3;    // MAV_SEVERITY_ERROR
}

UASMessageHandler::UASMessageHandler(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void UASMessageHandler::handleTextMessage(int vehicleId, int componentId, int severity, const QString& text)
{
    emit textMessageReceived(vehicleId, componentId, severity, text);

    if (_showErrorsInToolbar && severity >= 0 && severity <= lastErrorSeverity && _app) {
        _app->showCriticalVehicleMessage(text);
    }
}
