#pragma once

#include "LinkInterface.h"

#include <QHash>
#include <QList>
#include <QObject>

class LinkManager;
class MAVLinkProtocol;
class MultiVehicleManager;
class Vehicle;

// Notices another vehicle speaking under a connected vehicle's id on one of
// its links (a simulator swapped for another one on the same port and id)
// and makes the registry connect it as a new vehicle.
//
// A vehicle whose autopilot heartbeats change its autopilot or its class
// (multirotor, fixed wing, VTOL, rover or boat, sub) in
// identityChangeHeartbeats heartbeats in a row is ended (its links let go of,
// as by closeVehicle); the registry's next heartbeat from the id then makes
// the new vehicle from scratch (parameters, plan, pages). The link is held
// meanwhile, since the old vehicle letting go of it would disconnect it, until
// a vehicle is added on it or for holdMsecs at most. An ArduPilot plane
// going from fixed wing to VTOL is the same vehicle: a quad plane reports
// fixed wing until its VTOL set-up has loaded.
//
// A child of the registry; GUI thread only.
class VehicleIdentityWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int identityChangeHeartbeats = 2;
    static constexpr int holdMsecs                = 10000;

    VehicleIdentityWatch(MultiVehicleManager* registry, MAVLinkProtocol* protocol, LinkManager* linkManager);
    ~VehicleIdentityWatch() override;

    // Whether a heartbeat saying autopilot (MAV_AUTOPILOT) and vehicleType
    // (MAV_TYPE) comes from another vehicle than one connected as
    // knownAutopilot and knownVehicleType. Generic or invalid autopilots and
    // types outside the five classes tell nothing (high-latency messages
    // report generic ones).
    static bool isOtherVehicle(int knownAutopilot, int knownVehicleType, int autopilot, int vehicleType);

private slots:
    void _heartbeat(LinkInterface* link, int vehicleId, int componentId, int autopilot, int vehicleType);
    void _vehicleAdded(Vehicle* vehicle);

private:
    void _replace(Vehicle* vehicle, LinkInterface* link);
    void _release(LinkInterface* link);

    MultiVehicleManager*          _registry    = nullptr;
    LinkManager*                  _linkManager = nullptr;
    QHash<int, int>               _changeCounts;   // vehicle id -> heartbeats in a row naming another vehicle
    QList<SharedLinkInterfacePtr> _heldLinks;
};
