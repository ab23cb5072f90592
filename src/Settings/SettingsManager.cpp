#include "SettingsManager.h"
#include "ADSBVehicleManagerSettings.h"
#include "APMMavlinkStreamRateSettings.h"
#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "BrandImageSettings.h"
#include "FactMetaData.h"
#include "SettingsGroup.h"
#include "FirmwareUpgradeSettings.h"
#include "FlightMapSettings.h"
#include "FlyViewSettings.h"
#include "OfflineMapsSettings.h"
#include "PlanViewSettings.h"
#include "RTKSettings.h"
#include "UnitsSettings.h"
#include "VideoSettings.h"

#include <QPointer>
#include <QQmlEngine>

SettingsManager::SettingsManager(VntApplication* app, VntToolbox* toolbox)
    : VntTool(app, toolbox)
{
}

namespace {
// The manager whose unit settings the translators read (tests may build several).
const SettingsManager* unitsReaderOwner = nullptr;
}

SettingsManager::~SettingsManager()
{
    // The unit translators must not read the unit facts after they are gone.
    if (unitsReaderOwner == this) {
        FactMetaData::setUnitsSettingsReader(FactMetaData::UnitsSettingsReader());
        unitsReaderOwner = nullptr;
    }
}

void SettingsManager::setToolbox(VntToolbox* toolbox)
{
    VntTool::setToolbox(toolbox);
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    VNT_REGISTER_SETTINGS_TYPE(SettingsManager);

    _unitsSettings = new UnitsSettings(this);

    // Units first: metadata built from here on (application settings included)
    // picks its translators from the user's unit choices.
    QPointer<UnitsSettings> units(_unitsSettings);
    FactMetaData::setUnitsSettingsReader([units](FactMetaData::UnitKind kind) -> uint {
        if (!units) {
            return FactMetaData::defaultUnitsSetting(kind);
        }
        return units->unitsSetting(kind);
    });
    unitsReaderOwner = this;

    _appSettings                  = new AppSettings(this);
    _autoConnectSettings          = new AutoConnectSettings(this);
    _videoSettings                = new VideoSettings(this);
    _flightMapSettings            = new FlightMapSettings(this);
    _rtkSettings                  = new RTKSettings(this);
    _flyViewSettings              = new FlyViewSettings(this);
    _planViewSettings             = new PlanViewSettings(this);
    _brandImageSettings           = new BrandImageSettings(this);
    _offlineMapsSettings          = new OfflineMapsSettings(this);
    _firmwareUpgradeSettings      = new FirmwareUpgradeSettings(this);
    _adsbVehicleManagerSettings   = new ADSBVehicleManagerSettings(this);
    _apmMavlinkStreamRateSettings = new APMMavlinkStreamRateSettings(this);
}

QObject* SettingsManager::_appSettingsObject() const                  { return _appSettings; }
QObject* SettingsManager::_unitsSettingsObject() const                { return _unitsSettings; }
QObject* SettingsManager::_autoConnectSettingsObject() const          { return _autoConnectSettings; }
QObject* SettingsManager::_videoSettingsObject() const                { return _videoSettings; }
QObject* SettingsManager::_flightMapSettingsObject() const            { return _flightMapSettings; }
QObject* SettingsManager::_rtkSettingsObject() const                  { return _rtkSettings; }
QObject* SettingsManager::_flyViewSettingsObject() const              { return _flyViewSettings; }
QObject* SettingsManager::_planViewSettingsObject() const             { return _planViewSettings; }
QObject* SettingsManager::_brandImageSettingsObject() const           { return _brandImageSettings; }
QObject* SettingsManager::_offlineMapsSettingsObject() const          { return _offlineMapsSettings; }
QObject* SettingsManager::_firmwareUpgradeSettingsObject() const      { return _firmwareUpgradeSettings; }
QObject* SettingsManager::_adsbVehicleManagerSettingsObject() const   { return _adsbVehicleManagerSettings; }
QObject* SettingsManager::_apmMavlinkStreamRateSettingsObject() const { return _apmMavlinkStreamRateSettings; }
