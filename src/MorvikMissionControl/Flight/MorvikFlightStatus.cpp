/*
 * Turns what the active vehicle and the mission controller report into the controller's mission
 * status and flying flag. Their signals queue one _update through _schedule, and _update reads the
 * whole state anew instead of relying on the signal's values. _watch moves the connections when
 * the active vehicle changes, and together with them keeps _flewSinceArmed, by which
 * _vehicleInMission tells a landing from a vehicle that has not yet left the ground.
 */
#include "MorvikFlightStatus.h"

#include "MorvikMission.h"
#include "MorvikMissionController.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VntLoggingCategory.h"

#include <QTimer>

VNT_LOGGING_CATEGORY(MorvikFlightStatusLog, "MorvikFlightStatusLog")

MorvikFlightStatus::MorvikFlightStatus(MorvikMissionController* controller, MultiVehicleManager* vehicles)
    : QObject(controller)
    , _controller(controller)
{
    connect(_controller, &MorvikMissionController::latestUpLoadMissionNameChanged, this, &MorvikFlightStatus::_schedule);
    connect(_controller, &MorvikMissionController::currentMissionIndexChanged, this, &MorvikFlightStatus::_schedule);
    connect(_controller, &MorvikMissionController::missionsChanged, this, &MorvikFlightStatus::_schedule);
    connect(_controller, &MorvikMissionController::missionStatusChanged, this, &MorvikFlightStatus::_schedule);
    if (vehicles) {
        connect(vehicles, &MultiVehicleManager::activeVehicleChanged, this, &MorvikFlightStatus::_watch);
        // The signal tells of later changes only, so a vehicle that is active already is taken up
        // here.
        _watch(vehicles->activeVehicle());
    }
}

void MorvikFlightStatus::_watch(Vehicle* vehicle)
{
    // The handles are kept because connections to lambdas cannot be cut by naming a slot. Left
    // connected, the former vehicle would go on changing _flewSinceArmed for the new one.
    for (const QMetaObject::Connection& connection : qAsConst(_vehicleConnections)) {
        disconnect(connection);
    }
    _vehicleConnections.clear();
    _vehicle = vehicle;
    // A vehicle first met in the air counts as having flown, so that its landing is noticed.
    _flewSinceArmed = vehicle && vehicle->armed() && vehicle->flying();
    if (vehicle) {
        _vehicleConnections << connect(vehicle, &Vehicle::armedChanged, this, [this](bool armed) {
            if (!armed) {
                _flewSinceArmed = false;
            }
            _schedule();
        });
        _vehicleConnections << connect(vehicle, &Vehicle::flyingChanged, this, [this](bool flying) {
            if (flying) {
                _flewSinceArmed = true;
            }
            _schedule();
        });
        _vehicleConnections << connect(vehicle, &Vehicle::flightModeChanged, this, &MorvikFlightStatus::_schedule);
    }
    _schedule();
}

void MorvikFlightStatus::_schedule()
{
    if (!_scheduled) {
        // Further signals before the timer fires find the flag set and add no second update.
        _scheduled = true;
        QTimer::singleShot(0, this, &MorvikFlightStatus::_update);
    }
}

bool MorvikFlightStatus::_vehicleInMission() const
{
    if (!_vehicle || !_vehicle->armed()) {
        return false;
    }
    const QString missionMode = _vehicle->missionFlightMode();
    // An empty name means there is no mission mode to compare with; without this test two empty
    // names would match.
    if (missionMode.isEmpty() || _vehicle->flightMode() != missionMode) {
        return false;
    }
    return _vehicle->flying() || !_flewSinceArmed;     // not landed
}

bool MorvikFlightStatus::flyingMission() const
{
    if (!_vehicleInMission()) {
        return false;
    }
    MorvikMission* mission = _controller->currentMission();
    if (!mission || mission->missionType() == MorvikMission::FenceType || mission->missionType() == MorvikMission::TeachType) {
        return false;
    }
    // Without an upload the name is empty, and it must not match a mission that has no name.
    return !_controller->latestUpLoadMissionName().isEmpty() && mission->name() == _controller->latestUpLoadMissionName();
}

void MorvikFlightStatus::_update()
{
    // Cleared before the calls below, so that a change they signal queues another look.
    _scheduled = false;
    const bool inMission = _vehicleInMission();
    // Told once, on the step out of the mission, also when another vehicle became active; it
    // happens even while an edit keeps the status untouched.
    if (_wasInMission && !inMission) {
        _controller->missionFlightEnded();
    }
    _wasInMission = inMission;
    _controller->setMissionFlying(flyingMission());
    const int status = _controller->missionStatus();
    if (status == MorvikMissionController::EdittingNoChanged || status == MorvikMissionController::EdittingNotSaved) {
        return;
    }
    const MorvikMissionController::MissionStatus wanted = flyingMission() ? MorvikMissionController::InFlight
                                                                          : MorvikMissionController::Saved;
    if (wanted != status) {
        qCDebug(MorvikFlightStatusLog) << "mission status" << status << "->" << wanted;
        _controller->setMissionStatus(wanted);
    }
}
