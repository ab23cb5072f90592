#pragma once

#include "PlanElementController.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

class MissionManager;
class QmlObjectListModel;
class Vehicle;
class VisualMissionItem;

Q_DECLARE_LOGGING_CATEGORY(MissionControllerLog)

// The mission of one plan: an ordered list of visual items whose item 0 is
// the mission settings item, and its exchange with the manager vehicle's
// mission manager.
//
// GUI thread only.
class MissionController : public PlanElementController
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* visualItems READ visualItems NOTIFY visualItemsChanged)

public:
    // The state the vehicle is in as it flies the mission, carried from item
    // to item (speeds in m/s, angles in degrees, NaN = never set).
    struct MissionFlightStatus_t {
        double maxTelemetryDistance = 0;
        double totalDistance        = 0;
        double totalTime            = 0;
        double hoverDistance        = 0;
        double hoverTime            = 0;
        double cruiseDistance       = 0;
        double cruiseTime           = 0;
        int    mAhBattery           = 0;
        double hoverAmps            = 0;
        double cruiseAmps           = 0;
        double ampMinutesAvailable  = 0;
        double hoverAmpsTotal       = 0;
        double cruiseAmpsTotal      = 0;
        int    batteryChangePoint   = -1;
        int    batteriesRequired    = -1;
        double vehicleYaw           = qQNaN();
        double gimbalYaw            = qQNaN();
        double gimbalPitch          = qQNaN();
        int    vtolMode             = 1;
        double cruiseSpeed          = 0;
        double hoverSpeed           = 0;
        double vehicleSpeed         = 0;
        double climbSpeed           = 0;
        double descentSpeed         = 0;
        double speed3D              = 6.0;
        double settingsVehicleYaw   = qQNaN();
        double settingsAcceptance   = 0;
    };

    explicit MissionController(PlanMasterController* masterController);
    ~MissionController() override;

    QmlObjectListModel* visualItems() const { return _visualItems; }

    // PlanElementController
    void start(bool flyView) override;
    void save(QJsonObject& json) override;
    bool load(const QJsonObject& json, QString& errorString) override;
    void loadFromVehicle() override;
    void removeAll() override;
    bool showPlanFromManagerVehicle() override;
    bool supported() const override { return true; }
    bool containsItems() const override;
    bool syncInProgress() const override;
    bool dirty() const override;
    void setDirty(bool dirty) override;
    void sendToVehicle() override;
    void removeAllFromVehicle() override;

signals:
    void visualItemsChanged();

private slots:
    void _managerVehicleChanged(Vehicle* managerVehicle);

private:
    void _initVisualItems(QmlObjectListModel* visualItems);
    void _deinitVisualItems();

    Vehicle*                  _controllerVehicle = nullptr;
    QPointer<Vehicle>         _managerVehicle;
    QPointer<MissionManager>  _missionManager;
    QmlObjectListModel*       _visualItems = nullptr;
    QList<QMetaObject::Connection> _missionManagerConnections;
};
