#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class MorvikMissionController;
class MultiVehicleManager;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(MorvikFlightStatusLog)

// Keeps the mission controller's missionStatus on InFlight while the active
// vehicle flies the current mission, so that the pages offer the in-flight
// controls ("Stop mission", "Jump to this waypoint", the current waypoint):
//
//   - the current mission is a waypoint or mapping mission and is the one
//     last uploaded (the controller's latestUpLoadMissionName);
//   - the vehicle is armed in its mission flight mode (after "start mission"
//     it is, before it leaves the ground);
//   - it has not landed since it was last seen flying.
//
// When any of these ends (it lands, disarms, leaves the mission mode, another
// mission becomes current) the status goes back to Saved. An edit in progress
// (EdittingNoChanged, EdittingNotSaved) is never overwritten; the status
// follows the vehicle again once the edit ends. The controller's
// missionFlying says the same whatever the status, and the controller hears
// when the vehicle leaves its mission (missionFlightEnded).
//
// Changes are looked at once per turn of the event loop, after the signal
// that announced them, so that the controller's own status writes (an edit
// saved) finish before this one. GUI thread only.
class MorvikFlightStatus : public QObject
{
    Q_OBJECT

public:
    MorvikFlightStatus(MorvikMissionController* controller, MultiVehicleManager* vehicles);

    // True while the conditions above hold (whatever the status shows).
    bool flyingMission() const;

private:
    // The vehicle's part of the conditions: armed, in its mission mode, not landed.
    bool _vehicleInMission() const;
    void _watch(Vehicle* vehicle);
    void _schedule();
    void _update();

    MorvikMissionController*        _controller;
    QPointer<Vehicle>               _vehicle;
    QList<QMetaObject::Connection>  _vehicleConnections;
    // Seen flying since it was armed: a later "not flying" means it landed.
    bool                            _flewSinceArmed = false;
    bool                            _scheduled      = false;
    bool                            _wasInMission   = false;
};
