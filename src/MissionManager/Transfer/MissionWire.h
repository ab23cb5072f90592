#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>

class MissionItem;
class QObject;
class Vehicle;
struct mavlink_message_t;

// The wire side of the MAVLink mission protocol that every plan manager of
// the station shares: packing a MissionItem into MISSION_ITEM or
// MISSION_ITEM_INT, reading one back with its frame conversions, sending on a
// vehicle's primary link with the station's ids, the MISSION_INT capability
// test and the monotonic clock the managers' timers run on.
namespace MissionWire
{
    // MAV_FRAME_MISSION: x and y are not coordinates and go unscaled.
    constexpr int kFrameMission = 2;
    // Degrees to MISSION_ITEM_INT units.
    constexpr double kCoordinateScale = 1.0e7;

    // value (× 10^7 when scaled) as the wire's int32, rounded to the nearest
    // integer (a coordinate read back and sent again keeps its integer) and
    // clamped; 0 for a value not given.
    int32_t toWireInt(double value, bool scaled);

    // Where an item goes and how it is framed on the wire.
    struct ItemAddress {
        uint8_t systemId;        // the station's
        uint8_t componentId;     // the station's
        uint8_t channel;         // of the link it goes out on
        uint8_t targetSystem;
        uint8_t targetComponent;
        uint8_t missionType;
    };
    // Packs item as number seq: MISSION_ITEM_INT when useInt, else MISSION_ITEM
    // (x and y as floats); current is 1 for seq 0.
    void packItem(const ItemAddress& address, const MissionItem& item, uint16_t seq, bool useInt,
                  mavlink_message_t* message);

    // One received MISSION_ITEM or MISSION_ITEM_INT: x and y in degrees (as
    // they are in frame MAV_FRAME_MISSION) and the _INT frames 5 and 6 as 0 and 3.
    struct ReceivedItem {
        int    seq          = 0;
        int    command      = 0;
        int    frame        = 0;
        int    missionType  = 0;
        bool   autoContinue = false;
        bool   current      = false;
        double param[7]     = {};
    };
    ReceivedItem decodeItem(const mavlink_message_t& message);
    // The received item as a MissionItem owned by parent.
    MissionItem* toMissionItem(const ReceivedItem& received, QObject* parent);

    // Whether vehicle reports MAV_PROTOCOL_CAPABILITY_MISSION_INT.
    bool supportsMissionInt(const Vehicle* vehicle);

    // Packs with the station's system id, component id 190 and the channel of
    // vehicle's primary link, and sends there. False, with nothing sent, when
    // the vehicle has no primary link.
    using Packer = std::function<void(uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message)>;
    bool sendOnPrimaryLink(Vehicle* vehicle, const Packer& packer);

    // Monotonic milliseconds since the program started.
    qint64 processClock();
}
