/*
 * Gives access to each settings group in two forms: a typed accessor for C++ and a QObject
 * property for QML, both reading the same member pointer. Those pointers start out null and are
 * filled one after another in setToolbox, so nothing can be read through the manager before that
 * call. A new group needs an entry in every block below: the forward declaration, the property,
 * both accessors and the pointer, besides its creation in setToolbox.
 */
#pragma once

#include "VntTool.h"

// Forward declarations keep the group headers out of every file that includes this one. Code that
// goes on to use a group must include that group's own header.
class AppSettings;
class UnitsSettings;
class AutoConnectSettings;
class VideoSettings;
class FlightMapSettings;
class RTKSettings;
class FlyViewSettings;
class PlanViewSettings;
class BrandImageSettings;
class OfflineMapsSettings;
class FirmwareUpgradeSettings;
class ADSBVehicleManagerSettings;
class APMMavlinkStreamRateSettings;
class MorvikAccountSettings;
class MorvikServicesSettings;

// Creates the settings groups and exposes them to code and QML. Created and
// handed the toolbox before every other tool, so any tool may read settings
// in its setToolbox(). The groups are children of the manager and live as long.
class SettingsManager : public VntTool
{
    Q_OBJECT

public:
    // CONSTANT means there is no change signal: a QML binding evaluated before setToolbox would
    // keep its null. The declared type is plain QObject*, and QML finds the individual settings
    // through the object's runtime meta-object.
    Q_PROPERTY(QObject* appSettings                  READ _appSettingsObject           CONSTANT)
    Q_PROPERTY(QObject* unitsSettings                READ _unitsSettingsObject         CONSTANT)
    Q_PROPERTY(QObject* autoConnectSettings          READ _autoConnectSettingsObject   CONSTANT)
    Q_PROPERTY(QObject* videoSettings                READ _videoSettingsObject         CONSTANT)
    Q_PROPERTY(QObject* flightMapSettings            READ _flightMapSettingsObject     CONSTANT)
    Q_PROPERTY(QObject* rtkSettings                  READ _rtkSettingsObject           CONSTANT)
    Q_PROPERTY(QObject* flyViewSettings              READ _flyViewSettingsObject       CONSTANT)
    Q_PROPERTY(QObject* planViewSettings             READ _planViewSettingsObject      CONSTANT)
    Q_PROPERTY(QObject* brandImageSettings           READ _brandImageSettingsObject    CONSTANT)
    Q_PROPERTY(QObject* offlineMapsSettings          READ _offlineMapsSettingsObject   CONSTANT)
    Q_PROPERTY(QObject* firmwareUpgradeSettings      READ _firmwareUpgradeSettingsObject CONSTANT)
    Q_PROPERTY(QObject* adsbVehicleManagerSettings   READ _adsbVehicleManagerSettingsObject CONSTANT)
    Q_PROPERTY(QObject* apmMavlinkStreamRateSettings READ _apmMavlinkStreamRateSettingsObject CONSTANT)
    Q_PROPERTY(QObject* morvikAccountSettings        READ _morvikAccountSettingsObject  CONSTANT)
    Q_PROPERTY(QObject* morvikServicesSettings       READ _morvikServicesSettingsObject CONSTANT)

    SettingsManager(VntApplication* app, VntToolbox* toolbox);
    // Withdraws the unit reader from FactMetaData if this manager was the last to install it.
    ~SettingsManager() override;

    // Creates the groups (units first), points the unit translators
    // of the fact system at the unit settings, and moves every secret that an
    // older settings file holds in clear into the credential store.
    void setToolbox(VntToolbox* toolbox) override;

    // Both pointers are members of the VntTool base.
    VntApplication* application() const { return _app; }
    VntToolbox*     toolbox() const     { return _toolbox; }

    // The manager keeps ownership of what these return, so callers must not delete it. During
    // setToolbox a group's constructor sees only the groups made before its own: while RTKSettings
    // is being built, appSettings() is already set but planViewSettings() is still null.
    AppSettings*                  appSettings() const                  { return _appSettings; }
    // Set before the other groups, because metadata built for them chooses its translators from
    // these units.
    UnitsSettings*                unitsSettings() const                { return _unitsSettings; }
    AutoConnectSettings*          autoConnectSettings() const          { return _autoConnectSettings; }
    VideoSettings*                videoSettings() const                { return _videoSettings; }
    FlightMapSettings*            flightMapSettings() const            { return _flightMapSettings; }
    RTKSettings*                  rtkSettings() const                  { return _rtkSettings; }
    FlyViewSettings*              flyViewSettings() const              { return _flyViewSettings; }
    PlanViewSettings*             planViewSettings() const             { return _planViewSettings; }
    BrandImageSettings*           brandImageSettings() const           { return _brandImageSettings; }
    OfflineMapsSettings*          offlineMapsSettings() const          { return _offlineMapsSettings; }
    FirmwareUpgradeSettings*      firmwareUpgradeSettings() const      { return _firmwareUpgradeSettings; }
    ADSBVehicleManagerSettings*   adsbVehicleManagerSettings() const   { return _adsbVehicleManagerSettings; }
    APMMavlinkStreamRateSettings* apmMavlinkStreamRateSettings() const { return _apmMavlinkStreamRateSettings; }
    MorvikAccountSettings*        morvikAccountSettings() const        { return _morvikAccountSettings; }
    MorvikServicesSettings*       morvikServicesSettings() const       { return _morvikServicesSettings; }

private:
    // Runs at the end of setToolbox, since it asks each existing group to move its own secrets. It
    // also moves the NTRIP passwords of saved links, which belong to no settings group.
    void _moveSecretsToCredentialStore();

    // QML reads the groups as plain QObjects (the group classes are only forward-declared here).
    QObject* _appSettingsObject() const;
    // Each of these returns the same pointer as its typed counterpart; the bodies are in the
    // source file, where the group classes are complete.
    QObject* _unitsSettingsObject() const;
    QObject* _autoConnectSettingsObject() const;
    QObject* _videoSettingsObject() const;
    QObject* _flightMapSettingsObject() const;
    QObject* _rtkSettingsObject() const;
    QObject* _flyViewSettingsObject() const;
    QObject* _planViewSettingsObject() const;
    QObject* _brandImageSettingsObject() const;
    QObject* _offlineMapsSettingsObject() const;
    QObject* _firmwareUpgradeSettingsObject() const;
    QObject* _adsbVehicleManagerSettingsObject() const;
    QObject* _apmMavlinkStreamRateSettingsObject() const;
    QObject* _morvikAccountSettingsObject() const;
    QObject* _morvikServicesSettingsObject() const;

    // Plain pointers are enough here: the groups are QObject children, deleted by the base class
    // after the manager's destructor body has run. The null defaults make an early accessor call
    // return null rather than an indeterminate pointer.
    AppSettings*                  _appSettings                  = nullptr;
    UnitsSettings*                _unitsSettings                = nullptr;
    AutoConnectSettings*          _autoConnectSettings          = nullptr;
    VideoSettings*                _videoSettings                = nullptr;
    FlightMapSettings*            _flightMapSettings            = nullptr;
    RTKSettings*                  _rtkSettings                  = nullptr;
    FlyViewSettings*              _flyViewSettings              = nullptr;
    PlanViewSettings*             _planViewSettings             = nullptr;
    BrandImageSettings*           _brandImageSettings           = nullptr;
    OfflineMapsSettings*          _offlineMapsSettings          = nullptr;
    FirmwareUpgradeSettings*      _firmwareUpgradeSettings      = nullptr;
    ADSBVehicleManagerSettings*   _adsbVehicleManagerSettings   = nullptr;
    APMMavlinkStreamRateSettings* _apmMavlinkStreamRateSettings = nullptr;
    MorvikAccountSettings*        _morvikAccountSettings        = nullptr;
    MorvikServicesSettings*       _morvikServicesSettings       = nullptr;
};
