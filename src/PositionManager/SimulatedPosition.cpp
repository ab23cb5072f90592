/*
 * Produces made-up positions from a timer: each tick moves the stored position north-east and up
 * and emits it, so the track continues from wherever the last tick or a vehicle's home left it.
 * Vehicles reported by the manager move that stored position to their home once it is valid.
 */
#include "SimulatedPosition.h"

#include "MultiVehicleManager.h"
#include "Vehicle.h"

#include <QDateTime>

namespace {
constexpr double metresPerSecond        = 0.5;
constexpr double climbMetresPerSecond   = 0.1;
constexpr double azimuthDegrees         = 45.0;
}

SimulatedPosition::SimulatedPosition(MultiVehicleManager* multiVehicleManager)
    : QGeoPositionInfoSource(nullptr)
{
    _lastPosition.setTimestamp(QDateTime::currentDateTime());
    _lastPosition.setCoordinate(QGeoCoordinate(47.397742, 8.5455941, 488));
    _lastPosition.setAttribute(QGeoPositionInfo::Direction, azimuthDegrees);
    _lastPosition.setAttribute(QGeoPositionInfo::GroundSpeed, metresPerSecond);
    _lastPosition.setAttribute(QGeoPositionInfo::VerticalSpeed, climbMetresPerSecond);

    // Without a manager the track simply starts from the fixed place set above.
    if (multiVehicleManager) {
        connect(multiVehicleManager, &MultiVehicleManager::vehicleAdded, this, &SimulatedPosition::_vehicleAdded);
    }
    connect(&_updateTimer, &QTimer::timeout, this, &SimulatedPosition::_updatePosition);
}

QGeoPositionInfo SimulatedPosition::lastKnownPosition(bool) const
{
    return _lastPosition;
}

QGeoPositionInfoSource::PositioningMethods SimulatedPosition::supportedPositioningMethods() const
{
    return AllPositioningMethods;
}

int SimulatedPosition::minimumUpdateInterval() const
{
    return updateIntervalMsecs;
}

QGeoPositionInfoSource::Error SimulatedPosition::error() const
{
    return NoError;
}

void SimulatedPosition::startUpdates()
{
    // The minimum acts as a floor: an interval of 0 gives 1000 ms, while 2500 stays 2500.
    _updateTimer.start(qMax(updateInterval(), updateIntervalMsecs));
}

void SimulatedPosition::stopUpdates()
{
    _updateTimer.stop();
}

void SimulatedPosition::requestUpdate(int)
{
    // A single request is answered with a timeout at once; positions come from the running timer
    // alone.
    emit updateTimeout();
}

void SimulatedPosition::_updatePosition()
{
    const double perSecond = 1000.0 / qMax(1, _updateTimer.interval());
    QGeoCoordinate coordinate = _lastPosition.coordinate().atDistanceAndAzimuth(metresPerSecond * perSecond, azimuthDegrees);
    coordinate.setAltitude(_lastPosition.coordinate().altitude() + climbMetresPerSecond * perSecond);
    _lastPosition.setCoordinate(coordinate);
    emit positionUpdated(_lastPosition);
}

// Runs for every vehicle added, so a later one with a valid home moves the position again. Nothing
// is emitted here; the next tick sends a position derived from the new place.
void SimulatedPosition::_vehicleAdded(Vehicle* vehicle)
{
    if (vehicle->homeCoordinate().isValid()) {
        _lastPosition.setCoordinate(vehicle->homeCoordinate());
        return;
    }
    connect(vehicle, &Vehicle::homeCoordinateChanged, this, &SimulatedPosition::_vehicleHomePositionChanged);
}

void SimulatedPosition::_vehicleHomePositionChanged()
{
    auto* vehicle = qobject_cast<Vehicle*>(sender());
    // An invalid home leaves the connection in place to wait for the next change.
    if (!vehicle || !vehicle->homeCoordinate().isValid()) {
        return;
    }
    _lastPosition.setCoordinate(vehicle->homeCoordinate());
    // After the first valid home the vehicle is let go, so its later home changes do not pull the
    // track back.
    disconnect(vehicle, &Vehicle::homeCoordinateChanged, this, &SimulatedPosition::_vehicleHomePositionChanged);
}
