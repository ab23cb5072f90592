#pragma once

#include "PlanElementController.h"
#include "VantoraQmlGlobal.h"

#include <QGeoCoordinate>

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
    Q_PROPERTY(QGeoCoordinate plannedHomePosition READ plannedHomePosition NOTIFY plannedHomePositionChanged)
    Q_PROPERTY(VantoraQmlGlobal::AltitudeMode globalAltitudeMode READ globalAltitudeMode WRITE setGlobalAltitudeMode NOTIFY globalAltitudeModeChanged)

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
    // The mission settings item's coordinate (with its altitude); invalid
    // while the mission has none.
    QGeoCoordinate plannedHomePosition() const;
    // The altitude mode new items take; AltitudeModeNone lets items mix modes.
    VantoraQmlGlobal::AltitudeMode globalAltitudeMode() const { return _globalAltitudeMode; }
    void setGlobalAltitudeMode(VantoraQmlGlobal::AltitudeMode altMode);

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
    void plannedHomePositionChanged(QGeoCoordinate plannedHomePosition);
    void globalAltitudeModeChanged();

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
    VantoraQmlGlobal::AltitudeMode _globalAltitudeMode = VantoraQmlGlobal::AltitudeModeRelative;
};
