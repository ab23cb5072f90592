#include "JoystickManager.h"

#include "VntLoggingCategory.h"

VNT_LOGGING_CATEGORY(JoystickManagerLog, "JoystickManagerLog")

JoystickManager::JoystickManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void JoystickManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
}

void JoystickManager::init()
{
    if (_initialized) {
        return;
    }
    _initialized = true;
    qCDebug(JoystickManagerLog) << "init";
}
