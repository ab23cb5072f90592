/*
 * Keeps one flag that tells whether the vehicle's setup pages are complete, and signals when it
 * flips. Once the parameters are ready, the flag is computed, each page's change signal is tied to
 * the same recalculation, and the page list is announced.
 */
#include "AutoPilotPlugin.h"

#include "Vehicle.h"
#include "VehicleComponent.h"
#include "VntLoggingCategory.h"

#include <QCoreApplication>

VNT_LOGGING_CATEGORY(AutoPilotPluginLog, "AutoPilotPluginLog")

namespace {

const char* const incorrectlyTyped = "AutoPilotPlugin::_recalcSetupComplete Incorrectly typed VehicleComponent";

} // namespace

AutoPilotPlugin::AutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _firmwarePlugin(vehicle ? vehicle->firmwarePlugin() : nullptr)
{
}

void AutoPilotPlugin::_recalcSetupComplete()
{
    // An empty list counts as complete, and an entry of the wrong type is logged and skipped. The
    // first incomplete page settles the answer.
    bool complete = true;
    for (const QVariant& entry : vehicleComponents()) {
        VehicleComponent* component = entry.value<VehicleComponent*>();
        if (!component) {
            qCWarning(AutoPilotPluginLog) << incorrectlyTyped;
            continue;
        }
        if (!component->setupComplete()) {
            complete = false;
            break;
        }
    }

    if (complete != _setupComplete) {
        _setupComplete = complete;
        emit setupCompleteChanged(_setupComplete);
    }
}

void AutoPilotPlugin::parametersReadyPreChecks()
{
    _recalcSetupComplete();

    for (const QVariant& entry : vehicleComponents()) {
        VehicleComponent* component = entry.value<VehicleComponent*>();
        if (!component) {
            qCWarning(AutoPilotPluginLog) << incorrectlyTyped;
            continue;
        }
        // The unique connection keeps a second call from recalculating twice per change.
        connect(component, &VehicleComponent::setupCompleteChanged, this, &AutoPilotPlugin::_recalcSetupComplete,
                Qt::UniqueConnection);
    }

    // The pages exist from now on: views that listed none (a setup view open
    // while the vehicle connected) list them.
    emit vehicleComponentsChanged();

    // Queued events run inside this call, so other slots may execute before it returns.
    if (!_setupComplete) {
        // Lets the setup view show the pages before the operator can act.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}
