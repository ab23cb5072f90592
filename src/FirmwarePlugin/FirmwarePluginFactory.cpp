#include "FirmwarePluginFactory.h"

#include "APMFirmwarePluginFactory.h"
#include "PX4FirmwarePluginFactory.h"
#include "VntMAVLinkQml.h"

FirmwarePluginFactory::FirmwarePluginFactory()
{
    FirmwarePluginFactoryRegister::instance()->registerPluginFactory(this);
}

QList<int> FirmwarePluginFactory::supportedVehicleClasses() const
{
    return VntMAVLink::allVehicleClasses();
}

FirmwarePluginFactoryRegister* FirmwarePluginFactoryRegister::instance()
{
    static FirmwarePluginFactoryRegister* const reg = new FirmwarePluginFactoryRegister();
    return reg;
}

// The built-in factories live here, beside the register, for two reasons: the
// order of static objects is only defined within one file (ArduPilot must be
// enrolled before PX4), and a static library would drop a file nobody refers to,
// together with its factory.
static APMFirmwarePluginFactory apmFirmwarePluginFactory;
static PX4FirmwarePluginFactory px4FirmwarePluginFactory;
