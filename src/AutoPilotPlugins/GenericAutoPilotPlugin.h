#pragma once

#include "AutoPilotPlugin.h"

// The setup plugin of a vehicle whose firmware has no setup pages of its own.
class GenericAutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    GenericAutoPilotPlugin(Vehicle* vehicle, QObject* parent) : AutoPilotPlugin(vehicle, parent) {}

    const QVariantList& vehicleComponents() override;
    QString prerequisiteSetup(VehicleComponent*) const override { return QString(); }
};
