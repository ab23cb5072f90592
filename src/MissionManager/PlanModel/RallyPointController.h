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

// The rally points of one plan: alternative landing or loiter positions. Kept
// in the plan file's "rallyPoints" section and exchanged with the manager
// vehicle's rally point manager.
//
// Any edit marks the plan dirty: adding, removing, moving a point. Points the
// vehicle reports replace the plan's in the fly view always; in the plan view
// only when asked for or when the plan has none.
//
// Supported when the manager vehicle announces mission rally points
// (capability 0x8000) and speaks MAVLink 2 (protocol version 200 or more).
//
// GUI thread only.
class RallyPointController : public PlanElementController
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* points            READ points            CONSTANT)
    Q_PROPERTY(QString             editorQml         READ editorQml         CONSTANT)
    Q_PROPERTY(QObject*            currentRallyPoint READ currentRallyPoint WRITE setCurrentRallyPoint NOTIFY currentRallyPointChanged)

public:
    explicit RallyPointController(PlanMasterController* masterController);
    ~RallyPointController() override;

    static constexpr uint64_t capabilityMissionRally = 0x8000;
    static constexpr unsigned minimumProtocolVersion = 200;
    static constexpr int      jsonCurrentVersion     = 2;

    // A new point at point's position, at the altitude of the last point (or
    // the first point's default); it becomes the current point.
    Q_INVOKABLE void addPoint(QGeoCoordinate point);
    // The last remaining point becomes current.
    Q_INVOKABLE void removePoint(QObject* rallyPoint);

    QmlObjectListModel* points() const { return _points; }
    QString             editorQml() const;
    QObject*            currentRallyPoint() const { return _currentRallyPoint; }
    void                setCurrentRallyPoint(QObject* rallyPoint);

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
    void currentRallyPointChanged(QObject* rallyPoint);
    void loadComplete();

private slots:
    void _managerLoadComplete();
    void _managerSendComplete(bool error);
    void _managerRemoveAllComplete(bool error);
    void _setFirstPointCurrent();
    void _updateContainsItems();
    void _managerVehicleChanged(Vehicle* managerVehicle);
    void _pointsDirtyChanged(bool dirty);

private:
    // Replaces the list with one point per coordinate.
    void _setPoints(const QList<QGeoCoordinate>& coordinates);
    void _setDirtyTrue();

    QPointer<Vehicle>              _managerVehicle;
    QPointer<RallyPointManager>    _rallyPointManager;
    bool                           _dirty = false;
    QmlObjectListModel*            _points;
    QObject*                       _currentRallyPoint = nullptr;
    bool                           _itemsRequested = false;
    QList<QMetaObject::Connection> _managerConnections;
};
