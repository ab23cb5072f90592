#pragma once

#include "PlanManager.h"

#include <QGeoCoordinate>
#include <QList>

class QmlObjectListModel;
class VntFenceCircle;
class VntFencePolygon;

Q_DECLARE_LOGGING_CATEGORY(GeoFenceManagerLog)

// The plan manager of a vehicle's geofence: turns fence polygons, circles and
// the breach return point into mission items of the fence plan type and back,
// and keeps the elements the vehicle holds (as last read or written
// successfully).
//
// Callers connect to the signals declared here: they follow the transfer's
// signals of the same names, sendComplete once the held elements are updated.
// Load errors (codes below) come on the same error signal as the transfer's.
//
// GUI thread only.
class GeoFenceManager : public PlanManager
{
    Q_OBJECT

public:
    // Codes of a fence load that cannot be turned into elements.
    enum FenceErrorCode_t {
        ErrFenceIncompletePolygon  = 3,    // a circle inside an unfinished polygon
        ErrFenceUnsupportedCommand = 4,    // an item that is no fence element
        ErrFenceBadPolygonItem     = 5,    // vertex count or type changed mid-polygon
    };

    explicit GeoFenceManager(Vehicle* vehicle);
    ~GeoFenceManager() override;

    // Whether the vehicle takes a geofence over the mission protocol at all.
    bool supported() const;

    // Uploads the fence; the models hold VntFencePolygon and VntFenceCircle
    // objects, copied at once. An invalid breachReturn sends no return point.
    // Refused, with a log line, while a transfer runs.
    void sendFenceToVehicle(const QGeoCoordinate& breachReturn, QmlObjectListModel& polygons, QmlObjectListModel& circles);

    const QList<VntFencePolygon*>& polygons() const { return _polygons; }
    const QList<VntFenceCircle*>&  circles() const  { return _circles; }
    // Invalid when the vehicle holds none.
    QGeoCoordinate breachReturnPoint() const { return _breachReturnPoint; }
    // Forgets the elements held, before the vehicle's fence is removed.
    void clearHeldFence();

signals:
    void loadComplete();
    void inProgressChanged(bool inProgress);
    void error(int errorCode, const QString& errorMsg);
    void removeAllComplete(bool error);
    void sendComplete(bool error);

private slots:
    void _sendComplete(bool error);
    void _planManagerLoadComplete(bool removeAllRequested);

private:
    static void _clear(QList<VntFencePolygon*>& polygons);
    static void _clear(QList<VntFenceCircle*>& circles);

    QList<VntFencePolygon*> _polygons;
    QList<VntFenceCircle*>  _circles;
    QGeoCoordinate          _breachReturnPoint;
    QList<VntFencePolygon*> _sendPolygons;
    QList<VntFenceCircle*>  _sendCircles;
};
