#pragma once

#include "Fact.h"
#include "FactMetaData.h"
#include "PlanElementController.h"

#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QPointer>

class GeoFenceManager;
class VntFenceCircle;
class VntFencePolygon;
class QmlObjectListModel;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(GeoFenceControllerLog)

// The geofence of one plan: inclusion and exclusion polygons and circles and
// an optional breach return point with its altitude. Kept in the plan file's
// "geoFence" section and exchanged with the manager vehicle's geofence manager.
//
// A fence the vehicle reports replaces the plan's in the fly view always; in
// the plan view only when it was asked for or the plan has no fence.
//
// Supported when the manager vehicle announces mission fences (capability
// 0x4000) and speaks MAVLink 2 (protocol version 200 or more).
//
// GUI thread only.
class GeoFenceController : public PlanElementController
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* polygons             READ polygons             CONSTANT)
    Q_PROPERTY(QmlObjectListModel* circles              READ circles              CONSTANT)
    Q_PROPERTY(QGeoCoordinate      breachReturnPoint    READ breachReturnPoint    WRITE setBreachReturnPoint NOTIFY breachReturnPointChanged)
    Q_PROPERTY(Fact*               breachReturnAltitude READ breachReturnAltitude CONSTANT)
    Q_PROPERTY(double              paramCircularFence   READ paramCircularFence   NOTIFY paramCircularFenceChanged)

public:
    explicit GeoFenceController(PlanMasterController* masterController);
    ~GeoFenceController() override;

    static constexpr uint64_t capabilityMissionFence = 0x4000;
    static constexpr unsigned minimumProtocolVersion = 200;
    static constexpr int      jsonCurrentVersion     = 2;
    // Largest half-size of a new polygon and largest radius of a new circle.
    static constexpr double   maxNewShapeHalfSize    = 1500;

    // A square inclusion polygon in the middle of the visible map (its
    // corners), three quarters of its size at most 3 km wide; it becomes the
    // only shape being edited.
    Q_INVOKABLE void addInclusionPolygon(QGeoCoordinate topLeft, QGeoCoordinate bottomRight);
    // An inclusion circle in the middle of the visible map, radius three
    // quarters of the half-size at most 1500 m; the only shape being edited.
    Q_INVOKABLE void addInclusionCircle(QGeoCoordinate topLeft, QGeoCoordinate bottomRight);
    // Indexes outside the list are ignored.
    Q_INVOKABLE void deletePolygon(int index);
    Q_INVOKABLE void deleteCircle(int index);
    // No shape stays in editing.
    Q_INVOKABLE void clearAllInteractive();

    QmlObjectListModel* polygons() const { return _polygons; }
    QmlObjectListModel* circles() const  { return _circles; }
    QGeoCoordinate      breachReturnPoint() const { return _breachReturnPoint; }
    void                setBreachReturnPoint(const QGeoCoordinate& breachReturnPoint);
    Fact*               breachReturnAltitude() { return &_breachReturnAltitudeFact; }
    // The vehicle's GF_MAX_HOR_DIST; 0 offline or where the parameter does not exist.
    double              paramCircularFence() const;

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
    void breachReturnPointChanged(QGeoCoordinate breachReturnPoint);
    void editorQmlChanged(QString editorQml);
    void loadComplete();
    void paramCircularFenceChanged();

private slots:
    void _polygonDirtyChanged(bool dirty);
    void _setDirty();
    void _setFenceFromManager(const QList<VntFencePolygon*>& polygons, const QList<VntFenceCircle*>& circles);
    void _setReturnPointFromManager(QGeoCoordinate breachReturnPoint);
    void _managerLoadComplete();
    void _updateContainsItems();
    void _managerSendComplete(bool error);
    void _managerRemoveAllComplete(bool error);
    void _parametersReady();
    void _managerVehicleChanged(Vehicle* managerVehicle);

private:
    // The centre and size of the visible map given by its corners.
    static void _viewCenterAndSize(const QGeoCoordinate& topLeft, const QGeoCoordinate& bottomRight,
                                   QGeoCoordinate& center, double& width, double& height);
    static double _defaultAltitude();

    QPointer<Vehicle>                 _managerVehicle;
    QPointer<GeoFenceManager>         _geoFenceManager;
    bool                              _dirty = false;
    QmlObjectListModel*               _polygons;
    QmlObjectListModel*               _circles;
    QGeoCoordinate                    _breachReturnPoint;
    Fact                              _breachReturnAltitudeFact;
    double                            _breachReturnDefaultAltitude;
    bool                              _itemsRequested = false;
    QPointer<Fact>                    _px4ParamCircularFenceFact;
    QList<QMetaObject::Connection>    _managerConnections;
    QMetaObject::Connection           _circularFenceConnection;

    static FactMetaData::NameToMetaDataMap_t _metaDataMap;
};
