#pragma once

#include "PlanElementController.h"

#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>

class QmlObjectListModel;
class RallyPointManager;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(RallyPointControllerLog)

// The rally points of one plan, exchanged with the manager vehicle's rally
// point manager.
//
// Supported when the manager vehicle announces mission rally points
// (capability 0x8000) and speaks MAVLink 2 (protocol version 200 or more).
//
// GUI thread only.
class RallyPointController : public PlanElementController
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* points READ points CONSTANT)

public:
    explicit RallyPointController(PlanMasterController* masterController);
    ~RallyPointController() override;

    static constexpr uint64_t capabilityMissionRally = 0x8000;
    static constexpr unsigned minimumProtocolVersion = 200;

    QmlObjectListModel* points() const { return _points; }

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

private slots:
    void _managerVehicleChanged(Vehicle* managerVehicle);

private:
    QPointer<Vehicle>              _managerVehicle;
    QPointer<RallyPointManager>    _rallyPointManager;
    QmlObjectListModel*            _points;
    bool                           _dirty = false;
    QList<QMetaObject::Connection> _managerConnections;
};
