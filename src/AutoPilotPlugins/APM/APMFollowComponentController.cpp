/*
 * Builds three settings-backed facts from a JSON metadata resource and exposes them to the page.
 * The resource has to be registered before the metadata is loaded, and the metadata loaded before
 * the facts are made from it.
 */
#include "APMFollowComponentController.h"

#include "ArduRoverFirmwarePlugin.h"
#include "SettingsFact.h"
#include "Vehicle.h"

// Outside any namespace: Q_INIT_RESOURCE declares the resource's function here.
static void initFollowResources()
{
    static bool initialised = false;
    if (!initialised) {
        // Registers the compiled-in resource explicitly; the flag limits this to the first
        // controller created.
        Q_INIT_RESOURCE(APMAutoPilotPlugins);
        initialised = true;
    }
}

APMFollowComponentController::APMFollowComponentController(QObject* parent)
    : FactPanelController(parent)
{
    initFollowResources();
    _metaDataMap  = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/APMFollowComponent.FactMetaData.json"), this);
    const QString group = QString::fromLatin1(settingsGroup);
    // The key must match a name in the JSON file, since value() returns a null pointer for an
    // unknown one. The controller is the parent and deletes the facts.
    _angleFact    = new SettingsFact(group, _metaDataMap.value(QStringLiteral("angle")), this);
    _distanceFact = new SettingsFact(group, _metaDataMap.value(QStringLiteral("distance")), this);
    _heightFact   = new SettingsFact(group, _metaDataMap.value(QStringLiteral("height")), this);
}

Fact* APMFollowComponentController::angle() const    { return _angleFact; }
Fact* APMFollowComponentController::distance() const { return _distanceFact; }
Fact* APMFollowComponentController::height() const   { return _heightFact; }

bool APMFollowComponentController::roverFirmware() const
{
    // False without a vehicle; the cast also accepts plugins derived from the rover one.
    return _vehicle && qobject_cast<ArduRoverFirmwarePlugin*>(_vehicle->firmwarePlugin());
}
