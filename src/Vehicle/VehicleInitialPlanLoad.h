#pragma once

#include <QObject>

#include <functional>

class Vehicle;

// Reads the vehicle's stored plan once its connect sequence is through, so
// that the fly view shows what the vehicle will fly without a click: the
// mission, then the geofence, then the rally points, each only where the
// vehicle supports it. A step the vehicle does not support is passed at once
// through the vehicle's own completion (skipGeoFence, skipRallyPoints), and the
// rally step's end marks the vehicle's first plan request complete. A load the
// user started meanwhile counts as its step. A link that cannot carry a
// transfer (a replayed log, a high-latency link) skips the reads.
// A child of the vehicle; GUI thread only.
class VehicleInitialPlanLoad : public QObject
{
    Q_OBJECT

public:
    using Step = std::function<void()>;

    VehicleInitialPlanLoad(Vehicle* vehicle, Step skipGeoFence, Step skipRallyPoints);

    static VehicleInitialPlanLoad* of(const Vehicle* vehicle);

    // The connect sequence is through: start reading.
    void start();
    bool started() const { return _started; }

    // The vehicle's first load of each part has ended.
    void missionLoaded();
    void geoFenceLoaded();
    void rallyPointsLoaded();

private:
    void _requestGeoFence();
    void _requestRallyPoints();

    Vehicle* _vehicle;
    Step     _skipGeoFence;
    Step     _skipRallyPoints;
    bool     _started          = false;
    bool     _missionLoaded    = false;
    bool     _geoFenceLoaded   = false;
    bool     _rallyLoaded      = false;
};
