#include "LogDownloadController.h"

#include "MultiVehicleManager.h"
#include "VntApplication.h"
#include "VntToolbox.h"

LogDownloadController::LogDownloadController(QObject* parent)
    : QObject(parent)
{
    VntApplication* app = vntApp();
    MultiVehicleManager* manager = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    if (manager) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &LogDownloadController::_setActiveVehicle);
        _setActiveVehicle(manager->activeVehicle());
    }
}

void LogDownloadController::_setActiveVehicle(Vehicle* vehicle)
{
    _vehicle = vehicle;
}
