/*
 * Builds the list of setup pages for one vehicle and says which page must be finished before
 * another. The list is filled on demand by vehicleComponents(), which keeps each page both in a
 * typed member and in _components. prerequisiteSetup() compares against those typed members, so
 * its answers are empty until the pages have been built. The parameter checks and the page choice
 * both go through the vehicle's ParameterManager, and a null vehicle is tolerated.
 */
#include "PX4AutoPilotPlugin.h"

#include "AirframeComponent.h"
#include "Fact.h"
#include "MorvikTuningComponent.h"
#include "ParameterManager.h"
#include "PX4AirframeLoader.h"
#include "PX4RadioComponent.h"
#include "SensorsComponent.h"
#include "SyslinkComponent.h"
#include "Vehicle.h"
#include "VntApplication.h"

PX4AutoPilotPlugin::PX4AutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : AutoPilotPlugin(vehicle, parent)
    , _airframeLoader(new PX4AirframeLoader())
{
}

PX4AutoPilotPlugin::~PX4AutoPilotPlugin()
{
    // The pages have no parent: they go with the plugin.
    delete _airframeComponent;
    // Pages that were never built are still null here, and deleting null does nothing.
    delete _sensorsComponent;
    delete _radioComponent;
    delete _tuningComponent;
    delete _syslinkComponent;
    delete _airframeLoader;
}

void PX4AutoPilotPlugin::parametersReadyPreChecks()
{
    AutoPilotPlugin::parametersReadyPreChecks();

    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    const QString hitl = QStringLiteral("SYS_HITL");
    // The existence test comes first, so firmware without this parameter skips the lookup and the
    // warning.
    if (parameters && parameters->parameterExists(-1, hitl) && parameters->getParameter(-1, hitl)->rawValue().toBool()) {
        if (VntApplication* app = vntApp()) {
            app->showAppMessage(tr("Warning: Hardware In The Loop (HITL) simulation is enabled for this vehicle."));
        }
    }
}

void PX4AutoPilotPlugin::_appendPage(VehicleComponent* page)
{
    page->setupTriggerSignals();
    // The variant holds just the pointer; the typed member remains the one the destructor deletes.
    _components.append(QVariant::fromValue(page));
}

const QVariantList& PX4AutoPilotPlugin::vehicleComponents()
{
    // Without this return a second call would make the pages again, overwriting the members and
    // leaking the first set.
    if (!_components.isEmpty() || _incorrectParameterVersion) {
        return _components;
    }
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters) {
        // The offline-editing vehicle has no parameters and so no pages.
        if (!_vehicle) {
            qCWarning(AutoPilotPluginLog) << "Internal error";
        }
        return _components;
    }

    if (parameters->parametersReady()) {
        // The order of these blocks is the order of the pages in the returned list.
        _airframeComponent = new AirframeComponent(_vehicle, this);
        _appendPage(_airframeComponent);
        _sensorsComponent = new SensorsComponent(_vehicle, this);
        _appendPage(_sensorsComponent);
        _radioComponent = new PX4RadioComponent(_vehicle, this);
        _appendPage(_radioComponent);
        _tuningComponent = new MorvikTuningComponent(_vehicle, this);
        _appendPage(_tuningComponent);
    } else {
        qCWarning(AutoPilotPluginLog) << "Call to vehicleCompenents prior to parametersReady";
    }

    // Looked up on the autopilot, as every other parameter of the pages.
    if (parameters->parameterExists(-1, QStringLiteral("SLNK_RADIO_CHAN"))) {
        _syslinkComponent = new SyslinkComponent(_vehicle, this);
        _appendPage(_syslinkComponent);
    }

    return _components;
}

QString PX4AutoPilotPlugin::prerequisiteSetup(VehicleComponent* component) const
{
    const bool airframeNotSetUp = _airframeComponent && !_airframeComponent->setupComplete();
    const QString airframeName  = airframeNotSetUp ? _airframeComponent->name() : QString();

    // The null test matters because _radioComponent is itself null before the pages exist, and a
    // null argument would match it.
    if (component && component == _radioComponent) {
        ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
        // RC over MAVLink (joystick) needs no airframe first.
        if (parameters && parameters->getParameter(-1, QStringLiteral("COM_RC_IN_MODE"))->rawValue().toInt() == 1) {
            return QString();
        }
        // Empty once the airframe is set up, so the radio page is then free to open.
        return airframeName;
    }
    if (component && component == _sensorsComponent) {
        return airframeName;
    }
    return QString();
}
