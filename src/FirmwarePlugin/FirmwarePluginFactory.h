#pragma once

#include "mavlink_enums.h"

#include <QList>
#include <QObject>

class FirmwarePlugin;

// Makes the firmware plugins of one autopilot family. A factory enrols itself
// in the process-wide register when it is constructed (during static
// initialisation), owns the plugins it makes and hands out the same instance
// again for the same autopilot and vehicle type.
class FirmwarePluginFactory : public QObject
{
    Q_OBJECT

public:
    FirmwarePluginFactory();

    // The plugin for this pair, or null when the factory has none for it. The
    // pair is a MAV_AUTOPILOT and a MAV_TYPE value taken as plain numbers: a
    // vehicle may report any byte (or -1 while its type is unknown), which the
    // enums need not be able to hold.
    virtual FirmwarePlugin* pluginForAutopilot(int autopilotType, int vehicleType) = 0;
    // The MAV_AUTOPILOT values this factory serves.
    virtual QList<int> supportedFirmwareClasses() const = 0;
    // The vehicle classes this family flies; all of them by default.
    virtual QList<int> supportedVehicleClasses() const;
};

// The process-wide list of factories, in enrolment order (not owned).
class FirmwarePluginFactoryRegister : public QObject
{
    Q_OBJECT

public:
    // Made on first use, never destroyed. The built-in factories are enrolled
    // by then: the ArduPilot factory first, then the PX4-type factory.
    static FirmwarePluginFactoryRegister* instance();

    void registerPluginFactory(FirmwarePluginFactory* factory) { _factoryList.append(factory); }
    const QList<FirmwarePluginFactory*>& pluginFactories() const { return _factoryList; }

private:
    FirmwarePluginFactoryRegister() = default;

    QList<FirmwarePluginFactory*> _factoryList;
};
