#include "JoystickConfigController.h"

#include "VntApplication.h"
#include "VntToolbox.h"

JoystickConfigController::JoystickConfigController(QObject* parent)
    : QObject(parent)
{
    VntApplication* app = vntApp();
    _joystickManager = app && app->toolbox() ? app->toolbox()->joystickManager() : nullptr;
}
