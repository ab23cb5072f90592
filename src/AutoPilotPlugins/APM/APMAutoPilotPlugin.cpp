/*
 * Builds the list of setup pages for one ArduPilot vehicle and tells which page has to be finished
 * before another. vehicleComponents() chooses the pages by vehicle type, firmware version, radio
 * support and one parameter, and _appendPage() stores them in _components in the order they are
 * shown. The same pointers are also kept in one member per kind of page. prerequisiteSetup()
 * compares against those members, so until the list is built it names no page to wait for.
 */
#include "APMAutoPilotPlugin.h"

#include "APMAirframeComponent.h"
#include "APMCameraComponent.h"
#include "APMFlightModesComponent.h"
#include "APMHeliComponent.h"
#include "APMLightsComponent.h"
#include "APMMotorComponent.h"
#include "APMPowerComponent.h"
#include "APMRadioComponent.h"
#include "APMSafetyComponent.h"
#include "APMSensorsComponent.h"
#include "APMSubFrameComponent.h"
#include "APMTuningComponent.h"
#include "ESP8266Component.h"
#include "FirmwarePlugin.h"
#include "ParameterManager.h"
#include "Vehicle.h"


namespace {

constexpr int pluginHeliMavType = 4;
constexpr int wifiBridgeComponent = 240;   // MAV_COMP_ID_UDP_BRIDGE

// Gives the page no parent, so each page made here must go through _appendPage(): the destructor
// finds the pages to delete only in _components.
template<class Page>
Page* makePage(Vehicle* vehicle, AutoPilotPlugin* plugin)
{
    return new Page(vehicle, plugin);
}

} // namespace

// Outside any namespace: Q_INIT_RESOURCE declares the resource's function here.
void APMAutoPilotPlugin::initResources()
{
    // Shared by all plugin objects, so the resource is registered once however many vehicles
    // connect. The plain flag relies on the calls coming from one thread.
    static bool initialised = false;
    if (!initialised) {
        Q_INIT_RESOURCE(APMSetupPlugin);
        initialised = true;
    }
}

APMAutoPilotPlugin::APMAutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : AutoPilotPlugin(vehicle, parent)
{
    initResources();
}

APMAutoPilotPlugin::~APMAutoPilotPlugin()
{
    // The pages have no parent: they go with the plugin.
    for (const QVariant& entry : qAsConst(_components)) {
        delete entry.value<VehicleComponent*>();
    }
}

// Stores the page as a VehicleComponent*, the exact type that the destructor's
// value<VehicleComponent*>() asks for; a QVariant holding another pointer type could come back as
// null there.
void APMAutoPilotPlugin::_appendPage(VehicleComponent* page)
{
    page->setupTriggerSignals();
    _components.append(QVariant::fromValue(page));
}

const QVariantList& APMAutoPilotPlugin::vehicleComponents()
{
    // The airframe page is added without a condition, so a non-empty list means the build has been
    // done.
    if (!_components.isEmpty()) {
        return _components;
    }
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    // Returning the list still empty lets a later call try again once the parameters are there.
    if (!parameters || !parameters->parametersReady()) {
        qCWarning(AutoPilotPluginLog) << "Call to vehicleCompenents prior to parametersReady";
        return _components;
    }

    // These conditions combine for submarines: version 3.4.0 gets flight modes but neither motors
    // nor frame, 3.5.1 gets the frame page but neither flight modes nor motors, and 3.5.3 gets
    // frame and motors.
    const bool sub          = _vehicle->sub();
    const bool since3_5_0   = _vehicle->versionCompare(3, 5, 0) >= 0;
    const bool below3_5_3   = _vehicle->versionCompare(3, 5, 3) < 0;
    const bool since4_0_0   = _vehicle->versionCompare(4, 0, 0) >= 0;
    const bool helicopter   = _vehicle->vehicleType() == pluginHeliMavType;
    FirmwarePlugin* firmware = _vehicle->firmwarePlugin();

    _airframeComponent = makePage<APMAirframeComponent>(_vehicle, this);
    _appendPage(_airframeComponent);

    // Without a radio page _radioComponent stays null, which prerequisiteSetup() allows for.
    if (firmware && firmware->supportsRadio()) {
        _radioComponent = makePage<APMRadioComponent>(_vehicle, this);
        _appendPage(_radioComponent);
    }

    if (!(sub && since3_5_0)) {
        _flightModesComponent = makePage<APMFlightModesComponent>(_vehicle, this);
        _appendPage(_flightModesComponent);
    }

    _sensorsComponent = makePage<APMSensorsComponent>(_vehicle, this);
    _appendPage(_sensorsComponent);

    _powerComponent = makePage<APMPowerComponent>(_vehicle, this);
    _appendPage(_powerComponent);

    if (!(sub && below3_5_3)) {
        _motorComponent = makePage<APMMotorComponent>(_vehicle, this);
        _appendPage(_motorComponent);
    }

    _safetyComponent = makePage<APMSafetyComponent>(_vehicle, this);
    _appendPage(_safetyComponent);

    if (helicopter && since4_0_0) {
        _heliComponent = makePage<APMHeliComponent>(_vehicle, this);
        _appendPage(_heliComponent);
    }

    _tuningComponent = makePage<APMTuningComponent>(_vehicle, this);
    _appendPage(_tuningComponent);

    _cameraComponent = makePage<APMCameraComponent>(_vehicle, this);
    _appendPage(_cameraComponent);

    if (sub) {
        _lightsComponent = makePage<APMLightsComponent>(_vehicle, this);
        _appendPage(_lightsComponent);
        if (since3_5_0) {
            _subFrameComponent = makePage<APMSubFrameComponent>(_vehicle, this);
            _appendPage(_subFrameComponent);
        }
    }

    // The Wi-Fi bridge is recognised by a parameter of its own component, not of the autopilot.
    if (parameters->parameterExists(wifiBridgeComponent, QStringLiteral("SW_VER"))) {
        _esp8266Component = makePage<ESP8266Component>(_vehicle, this);
        _appendPage(_esp8266Component);
    }

    return _components;
}

// Returns the name of the page to finish first, or an empty string when there is none. For flight
// modes the airframe comes before the radio: with both incomplete the airframe is named, and the
// radio only after the airframe is done.
QString APMAutoPilotPlugin::prerequisiteSetup(VehicleComponent* component) const
{
    // Without this check a null component would equal the member of a page that was not built,
    // such as _flightModesComponent on a newer submarine.
    if (!component) {
        return QString();
    }
    const bool airframeIncomplete = _airframeComponent && !_airframeComponent->setupComplete();
    const QString airframe = airframeIncomplete ? _airframeComponent->name() : QString();

    // The pages are this plugin's own: a page's kind is the member it is.
    if (component == _flightModesComponent) {
        if (airframeIncomplete) {
            return airframe;
        }
        if (_radioComponent && !_radioComponent->setupComplete()) {
            return _radioComponent->name();
        }
        return QString();
    }
    if (component == _radioComponent || component == _cameraComponent || component == _powerComponent
        || component == _safetyComponent || component == _tuningComponent || component == _sensorsComponent) {
        return airframe;
    }
    // The airframe page itself and the motor, helicopter, lights, frame and Wi-Fi pages wait for
    // nothing.
    return QString();
}
