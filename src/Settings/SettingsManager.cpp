/*
 * Builds the settings groups in setToolbox, in a fixed order: the units group, the global reader
 * that hands unit choices to FactMetaData, the remaining groups, and last the move of plain-text
 * secrets into the credential store. The reader is process-wide state, so unitsReaderOwner records
 * which manager installed it and only that manager's destructor removes it. The functions at the
 * end hand the groups to the QML properties.
 */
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
#include "MorvikAccountSettings.h"
#include "MorvikServicesSettings.h"
#include "OfflineMapsSettings.h"
#include "PlanViewSettings.h"
#include "RTKSettings.h"
#include "UnitsSettings.h"
#include "VideoSettings.h"
#include "VntCredentialStore.h"

#include <QPointer>
#include <QQmlEngine>
#include <QSettings>

// No group exists yet: the accessors return null until setToolbox has run.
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
        // The groups are still alive here, since QObject deletes children only after this
        // destructor body. A manager whose reader has been replaced by another manager's leaves
        // that one in place.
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
    // The lambda holds a QPointer, which turns null when the units group is deleted; a call after
    // that gets the default unit instead of following a dangling pointer.
    FactMetaData::setUnitsSettingsReader([units](FactMetaData::UnitKind kind) -> uint {
        if (!units) {
            return FactMetaData::defaultUnitsSetting(kind);
        }
        return units->unitsSetting(kind);
    });
    // The latest manager to get here owns the reader, matching the reader that was just replaced.
    unitsReaderOwner = this;

    // Passing this as parent gives the manager ownership and also lets the secret move below find
    // the group.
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
    _morvikAccountSettings        = new MorvikAccountSettings(this);
    _morvikServicesSettings       = new MorvikServicesSettings(this);

    // Must come after all groups are built, because each group knows its own secret names.
    _moveSecretsToCredentialStore();
}

void SettingsManager::_moveSecretsToCredentialStore()
{
    // Groups are found by parentage, so a new group created with this manager as parent is covered
    // without being listed here.
    const QList<SettingsGroup*> groups = findChildren<SettingsGroup*>(QString(), Qt::FindDirectChildrenOnly);
    for (SettingsGroup* group : groups) {
        group->moveSecretsToCredentialStore();
    }

    // The NTRIP password of a saved link, "LinkConfigurations/Link<N>/ntripPassword",
    // is kept in the store under that same key, where the link configuration
    // reads it (TCPConfiguration::passwordKey). Links load only once the main
    // window exists, and a link that does not load would keep its password in
    // clear for good: move them all here.
    const QString linksGroup = QStringLiteral("LinkConfigurations");
    const QString passwordName = QStringLiteral("ntripPassword");
    QSettings settings;
    settings.beginGroup(linksGroup);
    // childGroups() lists only the groups under the current one, hence the beginGroup. It is
    // closed again before the move because the keys below are full paths; left open, the prefix
    // would be applied twice.
    const QStringList links = settings.childGroups();
    settings.endGroup();
    VntCredentialStore store;
    for (const QString& link : links) {
        // For the link group "Link0" this gives "LinkConfigurations/Link0/ntripPassword", used
        // both as the settings key and as the store key.
        const QString key = linksGroup + QLatin1Char('/') + link + QLatin1Char('/') + passwordName;
        store.moveFromSettings(settings, key, key);
    }
}

// These are defined here because converting a group pointer to QObject* needs the complete class,
// which the includes above provide.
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
QObject* SettingsManager::_morvikAccountSettingsObject() const        { return _morvikAccountSettings; }
QObject* SettingsManager::_morvikServicesSettingsObject() const       { return _morvikServicesSettings; }
