/*
 * Declares a fence plan that outlives the vehicles it is exchanged with: the shapes and the return
 * point belong to the controller, while the vehicle and its manager are guarded pointers replaced
 * at each change of manager vehicle. start() has to run before such changes are followed.
 */
#pragma once

#include "PlanElementController.h"

#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QPointer>

class GeoFenceManager;
class QmlObjectListModel;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(GeoFenceControllerLog)

// The geofence of one plan: its polygons, circles and breach return point,
// exchanged with the manager vehicle's geofence manager.
//
// Supported when the manager vehicle announces mission fences (capability
// 0x4000) and speaks MAVLink 2 (protocol version 200 or more).
//
// GUI thread only.
class GeoFenceController : public PlanElementController
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* polygons READ polygons CONSTANT)
    Q_PROPERTY(QmlObjectListModel* circles  READ circles  CONSTANT)
    Q_PROPERTY(QGeoCoordinate breachReturnPoint READ breachReturnPoint WRITE setBreachReturnPoint NOTIFY breachReturnPointChanged)

public:
    explicit GeoFenceController(PlanMasterController* masterController);
    ~GeoFenceController() override;

    // Tested as a bit mask against the vehicle's capability bits, so other bits do not matter.
    static constexpr uint64_t capabilityMissionFence = 0x4000;
    static constexpr unsigned minimumProtocolVersion = 200;

    QmlObjectListModel* polygons() const { return _polygons; }
    QmlObjectListModel* circles() const  { return _circles; }
    QGeoCoordinate      breachReturnPoint() const { return _breachReturnPoint; }
    void                setBreachReturnPoint(const QGeoCoordinate& breachReturnPoint);

    // PlanElementController
    void start(bool flyView) override;
    void save(QJsonObject& json) override;
    bool load(const QJsonObject& json, QString& errorString) override;
    void loadFromVehicle() override;
    void removeAll() override;
    bool showPlanFromManagerVehicle() override;
    bool supported() const override;
    bool containsItems() const override;
    bool syncInProgress() const override;
    bool dirty() const override { return _dirty; }
    void setDirty(bool dirty) override;
    void sendToVehicle() override;
    void removeAllFromVehicle() override;

signals:
    void breachReturnPointChanged(const QGeoCoordinate& breachReturnPoint);

private slots:
    void _managerVehicleChanged(Vehicle* managerVehicle);

private:
    // QPointer turns null when the object is destroyed, so the null checks in the methods also
    // cover a vehicle that has gone.
    QPointer<Vehicle>              _managerVehicle;
    QPointer<GeoFenceManager>      _geoFenceManager;
    // Created once as a child of the controller and never replaced, which is what lets the QML
    // property be CONSTANT.
    QmlObjectListModel*            _polygons;
    QmlObjectListModel*            _circles;
    // An invalid coordinate means that no return point is set.
    QGeoCoordinate                 _breachReturnPoint;
    bool                           _dirty = false;
    // Connections to the current vehicle and its manager, cut and refilled together at each
    // vehicle change.
    QList<QMetaObject::Connection> _managerConnections;
};
