#pragma once

#include <QGeoCoordinate>
#include <QMetaObject>
#include <QObject>
#include <QVariantList>

class Vehicle;

// The track a vehicle flies while armed, thinned for the flight map, and the
// distance flown, added up into the vehicle's flightDistance fact.
//
// Thinning: a move of 2 m or less from the last kept point is ignored (slow
// drift is measured from that point until it exceeds 2 m). A move whose
// bearing stays within 1.5 degrees of the bearing the current straight
// segment started with only moves the segment's end point (updateLastPoint);
// any other move starts a new segment (pointAdded). Bearings are compared
// without wrapping at north, so crossing north starts a new segment.
//
// Map views read the whole line once with list() and then follow the signals.
// GUI thread only.
class TrajectoryPoints : public QObject
{
    Q_OBJECT

public:
    // vehicle is not owned; its flightDistance fact may be null (nothing is added up then).
    TrajectoryPoints(Vehicle* vehicle, QObject* parent = nullptr);

    // Clears the track and follows the vehicle's position (on arming).
    void start();
    // Stops following the position; the track stays until the next clear (on disarming).
    void stop();

    Q_INVOKABLE QVariantList list() const { return _points; }

    static constexpr double minimumMoveMeters     = 2.0;
    static constexpr double straightToleranceDegs = 1.5;

public slots:
    // Empties the track (also when a mission is sent or received).
    void clear();

signals:
    void pointAdded(QGeoCoordinate coordinate);
    void updateLastPoint(QGeoCoordinate coordinate);
    void pointsCleared();

private slots:
    void _vehicleCoordinateChanged(QGeoCoordinate coordinate);

private:
    void _appendPoint(const QGeoCoordinate& coordinate);

    Vehicle*                _vehicle;
    QVariantList            _points;        // QGeoCoordinate, oldest first
    QGeoCoordinate          _lastPoint;     // invalid while the track is empty
    double                  _lastAzimuth;   // bearing the current segment began with; NaN before the first segment
    QMetaObject::Connection _coordinateConnection;
};
