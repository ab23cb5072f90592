#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QVariantList>

class FirmwarePlugin;
class Vehicle;
class VehicleComponent;

Q_DECLARE_LOGGING_CATEGORY(AutoPilotPluginLog)

// The setup pages of one vehicle: which pages exist, in which order they are
// shown, which must be finished before another can be used, and whether the
// vehicle as a whole is set up. The vehicle gets its plugin from its firmware
// plugin and is the plugin's parent. GUI thread only.
class AutoPilotPlugin : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QVariantList vehicleComponents READ vehicleComponents NOTIFY vehicleComponentsChanged)
    Q_PROPERTY(bool         setupComplete     READ setupComplete     NOTIFY setupCompleteChanged)

public:
    AutoPilotPlugin(Vehicle* vehicle, QObject* parent);

    // Called by the parameter manager once the first full parameter load is
    // complete: works out setupComplete and starts following the pages.
    virtual void parametersReadyPreChecks();

    // The pages in display order, each a VehicleComponent*.
    virtual const QVariantList& vehicleComponents() = 0;

    // The name of the page that must be set up before component can be, or empty.
    Q_INVOKABLE virtual QString prerequisiteSetup(VehicleComponent* component) const = 0;

    // True when every page reports setup complete; false until the pre-checks ran.
    bool setupComplete() const { return _setupComplete; }

    Vehicle*        vehicle() const        { return _vehicle; }
    // The vehicle's firmware plugin when this plugin was made; null without a vehicle.
    FirmwarePlugin* firmwarePlugin() const { return _firmwarePlugin; }

signals:
    void setupCompleteChanged(bool setupComplete);
    void vehicleComponentsChanged();

private slots:
    void _recalcSetupComplete();

protected:
    Vehicle*        _vehicle        = nullptr;
    FirmwarePlugin* _firmwarePlugin = nullptr;

private:
    bool _setupComplete = false;
};
