/*
 * Translates between MissionItem and the two MAVLink item messages, and sends packed messages over
 * a vehicle's primary link. Packing scales coordinates to integers where the integer message is
 * used; decoding undoes the scale and folds the frame numbers, so callers see one form whichever
 * message came. Sending looks up the link and the station's ids, then lets the caller's function
 * fill the message. Apart from the clock's starting point the functions share no state.
 */
#include "MissionWire.h"

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MissionItem.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VntApplication.h"
#include "VntToolbox.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_mission_item.h"
#include "mavlink_msg_mission_item_int.h"

#include <QElapsedTimer>

#include <cmath>

namespace {

constexpr uint32_t kMsgIdMissionItemInt     = 73;
constexpr int      kWireFrameGlobal         = 0;
constexpr int      kWireFrameRelativeAlt    = 3;
constexpr int      kWireFrameGlobalInt      = 5;
constexpr int      kWireFrameRelativeAltInt = 6;
constexpr uint64_t kCapabilityMissionInt    = 4;   // MAV_PROTOCOL_CAPABILITY_MISSION_INT

} // namespace

// Scaled, 47.3977419 degrees becomes 473977419. The int32 limit lies at about 214.7 degrees, so
// longitudes up to 180 are not clamped.
int32_t MissionWire::toWireInt(double value, bool scaled)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    const double raw = scaled ? value * kCoordinateScale : value;
    // The product may fall a hair below the whole number, and a plain cast would then lose one
    // unit.
    const double wire = std::round(raw);
    // Compared as doubles before the cast, because casting an out-of-range double to int32_t is
    // undefined behaviour.
    if (wire >= 2147483647.0) {
        return INT32_MAX;
    }
    if (wire <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(wire);
}

void MissionWire::packItem(const ItemAddress& a, const MissionItem& item, uint16_t seq, bool useInt,
                           mavlink_message_t* message)
{
    const auto frame        = static_cast<uint8_t>(item.frame());
    const auto command      = static_cast<uint16_t>(item.command());
    const auto autoContinue = static_cast<uint8_t>(item.autoContinue() ? 1 : 0);
    // Taken from the number sent, not from the item's own current flag.
    const uint8_t current   = seq == 0 ? 1 : 0;
    if (useInt) {
        // Param 7 is a float in both messages, so only params 5 and 6 are scaled.
        const bool scaled = item.frame() != kFrameMission;
        mavlink_msg_mission_item_int_pack_chan(a.systemId, a.componentId, a.channel, message, a.targetSystem,
                                               a.targetComponent, seq, frame, command, current, autoContinue,
                                               static_cast<float>(item.param1()), static_cast<float>(item.param2()),
                                               static_cast<float>(item.param3()), static_cast<float>(item.param4()),
                                               toWireInt(item.param5(), scaled),
                                               toWireInt(item.param6(), scaled),
                                               static_cast<float>(item.param7()), a.missionType);
    } else {
        // A 32-bit float near 47 degrees has steps of about 0.000004 degrees, roughly 0.4 m of
        // latitude.
        mavlink_msg_mission_item_pack_chan(a.systemId, a.componentId, a.channel, message, a.targetSystem,
                                           a.targetComponent, seq, frame, command, current, autoContinue,
                                           static_cast<float>(item.param1()), static_cast<float>(item.param2()),
                                           static_cast<float>(item.param3()), static_cast<float>(item.param4()),
                                           static_cast<float>(item.param5()), static_cast<float>(item.param6()),
                                           static_cast<float>(item.param7()), a.missionType);
    }
}

MissionWire::ReceivedItem MissionWire::decodeItem(const mavlink_message_t& message)
{
    ReceivedItem r;
    // Whatever is not MISSION_ITEM_INT is read as MISSION_ITEM, so callers must pass no other
    // message.
    if (message.msgid == kMsgIdMissionItemInt) {
        mavlink_mission_item_int_t item;
        mavlink_msg_mission_item_int_decode(&message, &item);
        r.seq = item.seq; r.command = item.command; r.frame = item.frame; r.missionType = item.mission_type;
        r.autoContinue = item.autocontinue; r.current = item.current;
        r.param[0] = item.param1; r.param[1] = item.param2; r.param[2] = item.param3; r.param[3] = item.param4;
        if (r.frame == kFrameMission) {
            r.param[4] = item.x;
            r.param[5] = item.y;
        } else {
            r.param[4] = item.x / kCoordinateScale;
            r.param[5] = item.y / kCoordinateScale;
        }
        r.param[6] = item.z;
    } else {
        mavlink_mission_item_t item;
        mavlink_msg_mission_item_decode(&message, &item);
        r.seq = item.seq; r.command = item.command; r.frame = item.frame; r.missionType = item.mission_type;
        r.autoContinue = item.autocontinue; r.current = item.current;
        r.param[0] = item.param1; r.param[1] = item.param2; r.param[2] = item.param3; r.param[3] = item.param4;
        r.param[4] = item.x; r.param[5] = item.y; r.param[6] = item.z;
    }
    // A received frame of 6 leaves here as 3, so later code needs no second case for the integer
    // frames; other numbers pass unchanged.
    if (r.frame == kWireFrameGlobalInt) {
        r.frame = kWireFrameGlobal;
    } else if (r.frame == kWireFrameRelativeAltInt) {
        r.frame = kWireFrameRelativeAlt;
    }
    return r;
}

MissionItem* MissionWire::toMissionItem(const ReceivedItem& r, QObject* parent)
{
    // The mission type is not carried over, so a caller has to check it before this point.
    return new MissionItem(r.seq, r.command, r.frame, r.param[0], r.param[1], r.param[2], r.param[3], r.param[4],
                           r.param[5], r.param[6], r.autoContinue, r.current, parent);
}

bool MissionWire::supportsMissionInt(const Vehicle* vehicle)
{
    return vehicle && (vehicle->capabilityBits() & kCapabilityMissionInt) != 0;
}

bool MissionWire::sendOnPrimaryLink(Vehicle* vehicle, const Packer& packer)
{
    VehicleLinkManager* links = vehicle ? vehicle->vehicleLinkManager() : nullptr;
    // Locking the weak pointer keeps the link alive until the message has been handed over.
    const SharedLinkInterfacePtr link = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    VntToolbox* tools = vntApp() ? vntApp()->toolbox() : nullptr;
    MAVLinkProtocol* protocol = tools ? tools->mavlinkProtocol() : nullptr;
    if (!link || !protocol) {
        return false;
    }
    mavlink_message_t message;
    // The packer runs before this function returns, so callers' lambdas may capture their locals
    // by reference.
    packer(static_cast<uint8_t>(protocol->getSystemId()), static_cast<uint8_t>(MAVLinkProtocol::componentIdValue),
           link->mavlinkChannel(), &message);
    vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
    return true;
}

qint64 MissionWire::processClock()
{
    // Started by the first call; programStart in PlanManager.cpp makes one during static
    // initialisation.
    static QElapsedTimer started = []() { QElapsedTimer timer; timer.start(); return timer; }();
    return started.elapsed();
}
