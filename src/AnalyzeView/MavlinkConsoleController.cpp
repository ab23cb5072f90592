/*
 * Keeps a pointer to the active vehicle, set once at construction and again at each change signal;
 * without an application, toolbox or manager it stays null.
 */
#include "MavlinkConsoleController.h"

#include "MultiVehicleManager.h"
#include "VntApplication.h"
#include "VntToolbox.h"

MavlinkConsoleController::MavlinkConsoleController(QObject* parent)
    : QObject(parent)
{
    VntApplication* app = vntApp();
    MultiVehicleManager* manager = app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
    if (manager) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &MavlinkConsoleController::_setActiveVehicle);
        // The signal reports only later changes.
        _setActiveVehicle(manager->activeVehicle());
    }
}

void MavlinkConsoleController::_setActiveVehicle(Vehicle* vehicle)
{
    _vehicle = vehicle;
}
