#pragma once

// Included, not declared: these two classes are no QML types, so the
// meta-object system learns their pointer types from the properties, which it
// can do only when the classes are complete here.
#include "ADSBVehicleManager.h"
#include "QmlUnitsConversion.h"
#include "VntTool.h"

#include <QStringList>

class AirspaceManager;
class MAVLinkProtocol;
class SettingsManager;
class VntCorePlugin;

// The object the whole QML scene reaches as the singleton "Vantora": the
// station's long-lived services, the unit converter, the protocol handler's
// version check and system id, and a few settings and logging switches. It
// holds no logic of its own; each service keeps its own behaviour.
class VantoraQmlGlobal : public VntTool
{
    Q_OBJECT
    Q_PROPERTY(VntCorePlugin*      corePlugin            READ corePlugin            CONSTANT)
    Q_PROPERTY(ADSBVehicleManager* adsbVehicleManager    READ adsbVehicleManager    CONSTANT)
    Q_PROPERTY(AirspaceManager*    airspaceManager       READ airspaceManager       CONSTANT)
    Q_PROPERTY(SettingsManager*    settingsManager       READ settingsManager       CONSTANT)
    Q_PROPERTY(QmlUnitsConversion* unitsConversion       READ unitsConversion       CONSTANT)
    Q_PROPERTY(bool                isVersionCheckEnabled READ isVersionCheckEnabled WRITE setIsVersionCheckEnabled NOTIFY isVersionCheckEnabledChanged)
    Q_PROPERTY(int                 mavlinkSystemID       READ mavlinkSystemID       WRITE setMavlinkSystemID       NOTIFY mavlinkSystemIDChanged)

public:
    VantoraQmlGlobal(VntApplication* app, VntToolbox* toolbox);
    ~VantoraQmlGlobal() override;

    // Copies the tools it hands to QML; null before this call.
    void setToolbox(VntToolbox* toolbox) override;

    VntCorePlugin*      corePlugin() const         { return _corePlugin; }
    ADSBVehicleManager* adsbVehicleManager() const { return _adsbVehicleManager; }
    AirspaceManager*    airspaceManager() const    { return _airspaceManager; }
    SettingsManager*    settingsManager() const    { return _settingsManager; }
    QmlUnitsConversion* unitsConversion() const    { return _unitsConversion; }

    // The protocol handler's version check and station system id; false and 0
    // while there is no protocol handler.
    bool isVersionCheckEnabled() const;
    int  mavlinkSystemID() const;
    void setIsVersionCheckEnabled(bool enable);
    void setMavlinkSystemID(int id);

    // All settings are cleared at the next start while the key is present.
    Q_INVOKABLE void deleteAllSettingsNextBoot();
    Q_INVOKABLE void clearDeleteAllSettingsNextBoot();

    // The logging-category register, for the console page.
    Q_INVOKABLE QStringList loggingCategories() const;
    Q_INVOKABLE void        setCategoryLoggingOn(const QString& category, bool enable);
    Q_INVOKABLE bool        categoryLoggingOn(const QString& category) const;
    Q_INVOKABLE void        updateLoggingFilterRules();

signals:
    void isVersionCheckEnabledChanged(bool enabled);
    void mavlinkSystemIDChanged(int id);

private:
    VntCorePlugin*      _corePlugin         = nullptr;
    ADSBVehicleManager* _adsbVehicleManager = nullptr;
    AirspaceManager*    _airspaceManager    = nullptr;
    SettingsManager*    _settingsManager    = nullptr;
    MAVLinkProtocol*    _mavlinkProtocol    = nullptr;
    QmlUnitsConversion* _unitsConversion    = nullptr;
};
