/*
 * Turns an autopilot number into a factory, and the factory into a plugin. Plugin requests and
 * vehicle class queries share one first-match search of the register, so a class listed by two
 * factories goes to the one enrolled earlier. The generic plugin and the firmware class list are
 * built on first request and then kept.
 */
#include "FirmwarePluginManager.h"

#include "APMFirmwarePlugin.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginFactory.h"
#include "VntMAVLinkQml.h"

FirmwarePluginManager::FirmwarePluginManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

void FirmwarePluginManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    APMFirmwarePlugin::followStreamRateSettings(toolbox);
}

FirmwarePluginManager::~FirmwarePluginManager()
{
    // Plugins made by factories belong to those factories; deleting null is harmless when the
    // generic one was never needed.
    delete _genericPlugin;
}

FirmwarePluginFactory* FirmwarePluginManager::_factoryForAutopilot(int firmwareClass)
{
    const QList<FirmwarePluginFactory*>& factories = FirmwarePluginFactoryRegister::instance()->pluginFactories();
    for (FirmwarePluginFactory* factory : factories) {
        if (factory->supportedFirmwareClasses().contains(firmwareClass)) {
            return factory;
        }
    }
    return nullptr;
}

FirmwarePlugin* FirmwarePluginManager::pluginForAutopilot(int autopilotType, int vehicleType)
{
    if (FirmwarePluginFactory* factory = _factoryForAutopilot(autopilotType)) {
        // A factory can serve the autopilot and still return null for the vehicle type, in which
        // case the generic plugin answers.
        if (FirmwarePlugin* plugin = factory->pluginForAutopilot(autopilotType, vehicleType)) {
            return plugin;
        }
    }
    if (!_genericPlugin) {
        _genericPlugin = new FirmwarePlugin();
    }
    return _genericPlugin;
}

QList<int> FirmwarePluginManager::supportedFirmwareClasses()
{
    // Filled once: a factory enrolled after the first call does not show up here.
    if (_supportedFirmwareClasses.isEmpty()) {
        const QList<FirmwarePluginFactory*>& factories = FirmwarePluginFactoryRegister::instance()->pluginFactories();
        for (FirmwarePluginFactory* factory : factories) {
            _supportedFirmwareClasses.append(factory->supportedFirmwareClasses());
        }
        _supportedFirmwareClasses.append(MAV_AUTOPILOT_GENERIC);
    }
    return _supportedFirmwareClasses;
}

QList<int> FirmwarePluginManager::supportedVehicleClasses(int firmwareClass)
{
    if (FirmwarePluginFactory* factory = _factoryForAutopilot(firmwareClass)) {
        return factory->supportedVehicleClasses();
    }
    if (firmwareClass == MAV_AUTOPILOT_GENERIC) {
        QList<int> classes = VntMAVLink::allVehicleClasses();
        classes.removeAll(MAV_TYPE_GENERIC);
        return classes;
    }
    qCWarning(FirmwarePluginLog) << "Request for unknown firmware plugin factory" << firmwareClass;
    return QList<int>();
}
