#pragma once

#include <QObject>
#include <QString>

class Vehicle;

// Moves one kind of plan (mission, geofence, rally points, terrain re-route)
// between the station and a vehicle with the MAVLink mission protocol. The
// vehicle creates one per plan type and owns it.
//
// For now only the construction and the signals the vehicle connects exist;
// no transaction is run and no signal is emitted yet.
//
// GUI thread only.
class PlanManager : public QObject
{
    Q_OBJECT

public:
    // MAV_MISSION_TYPE of the plan a manager moves.
    enum PlanType {
        MissionPlan  = 0,
        FencePlan    = 1,
        RallyPlan    = 2,
        AutoRoutePlan = 3,
    };

    PlanManager(Vehicle* vehicle, PlanType planType) : _vehicle(vehicle), _planType(planType) {}

    Vehicle* vehicle() const  { return _vehicle; }
    PlanType planType() const { return _planType; }

signals:
    // A plan was read from the vehicle (removeAllRequested: it was cleared).
    void newMissionItemsAvailable(bool removeAllRequested);
    void sendComplete(bool error);
    // The whole plan of a fence or rally manager was read.
    void loadComplete();
    void error(int errorCode, const QString& errorMsg);

private:
    Vehicle* _vehicle;
    PlanType _planType;
};
