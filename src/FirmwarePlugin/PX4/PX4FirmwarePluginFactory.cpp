/*
 * Creates the one PX4 plugin on first demand and returns null for any other autopilot type.
 */
#include "PX4FirmwarePluginFactory.h"

#include "PX4FirmwarePlugin.h"

FirmwarePlugin* PX4FirmwarePluginFactory::pluginForAutopilot(int autopilotType, int vehicleType)
{
    Q_UNUSED(vehicleType)
    if (autopilotType != MAV_AUTOPILOT_PX4) {
        return nullptr;
    }
    if (!_plugin) {
        _plugin = new PX4FirmwarePlugin();
    }
    return _plugin;
}
