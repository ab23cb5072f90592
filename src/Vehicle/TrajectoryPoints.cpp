/*
 * Filters the vehicle's position changes into a line. Each position is measured from _lastPoint
 * and then dropped, used to move the line's end, or appended. _lastPoint and the last entry of
 * _points stay equal, and each signal names the change a view has to repeat.
 */
#include "TrajectoryPoints.h"

#include "Fact.h"
#include "Vehicle.h"

#include <cmath>
#include <limits>

TrajectoryPoints::TrajectoryPoints(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _lastAzimuth(std::numeric_limits<double>::quiet_NaN())
{
}

void TrajectoryPoints::start()
{
    clear();
    // A repeated start() would otherwise leave two connections, with stop() ending just one.
    disconnect(_coordinateConnection);
    _coordinateConnection = connect(_vehicle, &Vehicle::coordinateChanged, this, &TrajectoryPoints::_vehicleCoordinateChanged);
}

void TrajectoryPoints::stop()
{
    disconnect(_coordinateConnection);
}

void TrajectoryPoints::clear()
{
    _points.clear();
    _lastPoint   = QGeoCoordinate();
    _lastAzimuth = std::numeric_limits<double>::quiet_NaN();
    emit pointsCleared();
}

void TrajectoryPoints::_vehicleCoordinateChanged(QGeoCoordinate coordinate)
{
    if (!_lastPoint.isValid()) {
        _appendPoint(coordinate);
        return;
    }

    const double distance = _lastPoint.distanceTo(coordinate);
    if (distance <= minimumMoveMeters) {
        return;
    }

    if (Fact* flightDistance = _vehicle->flightDistance()) {
        flightDistance->setRawValue(flightDistance->rawValue().toDouble() + distance);
    }

    const double azimuth = _lastPoint.azimuthTo(coordinate);
    // The bearing is compared with the segment's first one, so a slow curve cannot creep along:
    // after 10 degrees, 11 extends the segment, while 12 starts a new one.
    if (!std::isnan(_lastAzimuth) && std::fabs(azimuth - _lastAzimuth) <= straightToleranceDegs) {
        // Still on the straight segment: its end point moves, its bearing stays.
        _lastPoint = coordinate;
        _points.last() = QVariant::fromValue(coordinate);
        emit updateLastPoint(coordinate);
        return;
    }

    _lastAzimuth = azimuth;
    _appendPoint(coordinate);
}

void TrajectoryPoints::_appendPoint(const QGeoCoordinate& coordinate)
{
    _lastPoint = coordinate;
    _points.append(QVariant::fromValue(coordinate));
    emit pointAdded(coordinate);
}
