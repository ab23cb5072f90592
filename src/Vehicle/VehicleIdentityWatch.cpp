/*
 * Compares the autopilot and type in a heartbeat with those of the connected vehicle of the same
 * id, and ends that vehicle once enough mismatches in a row are counted. _heartbeat filters and
 * counts, _replace takes an extra reference on the link and closes the vehicle, and _vehicleAdded
 * or a timer gives the reference back through _release. An entry in _heldLinks stands for one
 * vehicle reference owed to that link. The hold has to come before the close, since a link
 * disconnects when its last vehicle reference goes.
 */
#include "VehicleIdentityWatch.h"

#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntLoggingCategory.h"
#include "VntMAVLinkQml.h"

#include <QTimer>

VNT_LOGGING_CATEGORY(VehicleIdentityWatchLog, "VehicleIdentityWatchLog")

namespace {

// MAV_AUTOPILOT values that name no autopilot, and ArduPilot's.
constexpr int mavAutopilotGeneric   = 0;
constexpr int mavAutopilotInvalid   = 8;
constexpr int mavAutopilotArduPilot = 3;

// The vehicle classes that tell vehicles apart (VntMAVLink::vehicleClass
// gives a class as the MAV_TYPE standing for it).
constexpr int classFixedWing  = 1;
constexpr int classMultiRotor = 2;
constexpr int classRoverBoat  = 10;
constexpr int classSub        = 12;
constexpr int classVTOL       = 20;

constexpr int noticeMsecs = 3000;

// Gives -1 for a type outside the five classes, so a negative result means that the type tells
// nothing.
int telling(int vehicleType)
{
    const int vehicleClass = VntMAVLink::vehicleClass(vehicleType);
    switch (vehicleClass) {
    case classFixedWing:
    case classMultiRotor:
    case classRoverBoat:
    case classSub:
    case classVTOL:
        return vehicleClass;
    default:
        return -1;
    }
}

} // namespace

VehicleIdentityWatch::VehicleIdentityWatch(MultiVehicleManager* registry, MAVLinkProtocol* protocol, LinkManager* linkManager)
    : QObject(registry)
    , _registry(registry)
    , _linkManager(linkManager)
{
    if (protocol) {
        connect(protocol, &MAVLinkProtocol::vehicleHeartbeatInfo, this, &VehicleIdentityWatch::_heartbeat);
    }
    connect(registry, &MultiVehicleManager::vehicleAdded, this, &VehicleIdentityWatch::_vehicleAdded);
}

VehicleIdentityWatch::~VehicleIdentityWatch()
{
    // References still held go without disconnecting anything: the station is closing.
    for (const SharedLinkInterfacePtr& link : qAsConst(_heldLinks)) {
        // At a count of 2 this leaves 1 and the link stays up. At 1 the reference is left in
        // place, as dropping the last one would disconnect the link.
        if (link->vehicleReferenceCount() > 1) {
            link->removeVehicleReference();
        }
    }
}

bool VehicleIdentityWatch::isOtherVehicle(int knownAutopilot, int knownVehicleType, int autopilot, int vehicleType)
{
    const auto namesAutopilot = [](int value) { return value != mavAutopilotGeneric && value != mavAutopilotInvalid; };
    // Two differing autopilots decide alone, before the types are looked at: 3 against 12 is
    // another vehicle whatever the types. With 0 or 8 on either side the types have to decide.
    if (namesAutopilot(knownAutopilot) && namesAutopilot(autopilot) && knownAutopilot != autopilot) {
        return true;
    }
    const int knownClass = telling(knownVehicleType);
    const int newClass   = telling(vehicleType);
    // Class 2 against class 1 goes on as a change, while class 2 against a type outside the five
    // (-1) ends here as none.
    if (knownClass < 0 || newClass < 0 || knownClass == newClass) {
        return false;
    }
    // ArduPilot's plane reports fixed wing at boot, VTOL once a quad plane's
    // set-up has loaded: one vehicle.
    const auto planeClass = [](int vehicleClass) { return vehicleClass == classFixedWing || vehicleClass == classVTOL; };
    // Works in both directions, 1 to 20 and 20 to 1, but needs ArduPilot on both sides: with
    // autopilot 12 on both, the same two classes count as two vehicles.
    if (planeClass(knownClass) && planeClass(newClass) && knownAutopilot == mavAutopilotArduPilot && autopilot == mavAutopilotArduPilot) {
        return false;
    }
    return true;
}

void VehicleIdentityWatch::_heartbeat(LinkInterface* link, int vehicleId, int componentId, int autopilot, int vehicleType)
{
    // A heartbeat dropped here leaves the count as it is, so it does not break a run of
    // mismatches.
    if (!link || link->isPX4Flow() || !MultiVehicleManager::isVehicleHeartbeat(vehicleId, componentId, vehicleType)) {
        return;
    }
    Vehicle* known = _registry->getVehicleById(vehicleId);
    // Only what is heard on the vehicle's own links speaks for it.
    if (!known || !known->vehicleLinkManager() || !known->vehicleLinkManager()->containsLink(link)) {
        _changeCounts.remove(vehicleId);
        return;
    }
    if (!isOtherVehicle(known->firmwareType(), known->vehicleType(), autopilot, vehicleType)) {
        _changeCounts.remove(vehicleId);
        return;
    }
    // A missing id starts at 0 in the hash: the first mismatch makes 1 and returns, the second
    // makes 2 and goes on.
    if (++_changeCounts[vehicleId] < identityChangeHeartbeats) {
        return;
    }
    // Cleared before the replacement, so that the next vehicle under this id starts counting from
    // zero.
    _changeCounts.remove(vehicleId);
    qCDebug(VehicleIdentityWatchLog) << "Vehicle" << vehicleId << "now autopilot:type" << autopilot << vehicleType
                                     << "instead of" << known->firmwareType() << known->vehicleType();
    _replace(known, link);
}

void VehicleIdentityWatch::_replace(Vehicle* vehicle, LinkInterface* link)
{
    const SharedLinkInterfacePtr shared = _linkManager ? _linkManager->sharedLinkInterfacePointerForLink(link, true) : nullptr;
    if (shared && !_heldLinks.contains(shared)) {
        shared->addVehicleReference();
        _heldLinks.append(shared);
        const WeakLinkInterfacePtr weak = shared;
        QTimer::singleShot(holdMsecs, this, [this, weak]() {
            // The weak pointer keeps the timer from prolonging the link's life. If the link has
            // left _heldLinks by then, _release finds no entry and does nothing.
            if (const SharedLinkInterfacePtr held = weak.lock()) {
                _release(held.get());
            }
        });
    }
    if (VntApplication* app = vntApp()) {
        app->showIndicatorMessage(noticeMsecs, tr("Vehicle %1 changed: connecting to it again").arg(vehicle->id()));
    }
    // Comes last: the hold must already be in place, and the message above still reads the
    // vehicle's id.
    vehicle->vehicleLinkManager()->closeVehicle();
}

void VehicleIdentityWatch::_vehicleAdded(Vehicle* vehicle)
{
    // The new vehicle holds its link now.
    if (!vehicle || !vehicle->vehicleLinkManager()) {
        return;
    }
    // Runs backwards because _release takes the entry out of the list, which would make a forward
    // loop skip the next one.
    for (int i = _heldLinks.count() - 1; i >= 0; i--) {
        LinkInterface* link = _heldLinks[i].get();
        if (vehicle->vehicleLinkManager()->containsLink(link)) {
            _release(link);
        }
    }
}

void VehicleIdentityWatch::_release(LinkInterface* link)
{
    for (int i = 0; i < _heldLinks.count(); i++) {
        if (_heldLinks[i].get() == link) {
            // Out of the list before the reference goes, so whatever the call sets off finds the
            // link no longer held, while the local pointer keeps it alive.
            const SharedLinkInterfacePtr held = _heldLinks.takeAt(i);
            // Without a vehicle on it, the link disconnects as after any vehicle's end.
            held->removeVehicleReference();
            return;
        }
    }
}
