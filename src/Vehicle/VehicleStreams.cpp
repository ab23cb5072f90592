// Vehicle: messages the vehicle puts on its link besides commands (data-stream
// requests through the repeat sender, the station's time, log-data
// acknowledgements), the tuning telemetry rates, and the reactions to the plan and parameter
// managers finishing their first work.

#include "Vehicle.h"

#include "FirmwarePlugin.h"
#include "InitialConnectStateMachine.h"
#include "GeoFenceManager.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MissionManager.h"
#include "RallyPointManager.h"
#include "VehicleInitialPlanLoad.h"
#include "VehicleRepeatSender.h"
#include "VehicleSetpointFactGroup.h"
#include "VehicleTuningRates.h"
#include "VntLoggingCategory.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_logging_ack.h"
#include "mavlink_msg_message_interval.h"
#include "mavlink_msg_request_data_stream.h"
#include "mavlink_msg_system_time.h"

#include <QDateTime>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

namespace {

constexpr int     cmdLoggingStop        = 2511;   // MAV_CMD_LOGGING_STOP

} // namespace

//-----------------------------------------------------------------------------
// Packing for the primary link

// Packs a message with the station's ids on the primary link's channel; pack
// gets (system id, component id, channel, message). Returns the link, or null
// with "<who>: primary link gone!" in the log when there is none.
template<class Pack>
static SharedLinkInterfacePtr packForPrimaryLink(Vehicle* vehicle, MAVLinkProtocol* protocol, const char* who,
                                                 mavlink_message_t& message, Pack pack)
{
    // The manager holds the link weakly here; the locked pointer is handed back to the caller so
    // that the link stays alive until the message has been sent on it.
    VehicleLinkManager*          links = vehicle->vehicleLinkManager();
    const SharedLinkInterfacePtr link  = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!link || !protocol) {
        qCDebug(VehicleLog) << QStringLiteral("%1: primary link gone!").arg(QLatin1String(who));
        return SharedLinkInterfacePtr();
    }
    // The channel must be that of the link the message goes out on, because MAVLink keeps its
    // sequence numbers per channel.
    pack(static_cast<uint8_t>(protocol->getSystemId()), static_cast<uint8_t>(protocol->getComponentId()),
         link->mavlinkChannel(), &message);
    return link;
}

// packForPrimaryLink, then the message goes out once.
template<class Pack>
static void sendOnPrimaryLink(Vehicle* vehicle, MAVLinkProtocol* protocol, const char* who, Pack pack)
{
    // Left unset when there is no link, so it may be read only inside the branch below.
    mavlink_message_t message;
    if (const SharedLinkInterfacePtr link = packForPrimaryLink(vehicle, protocol, who, message, pack)) {
        vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
    }
}

//-----------------------------------------------------------------------------
// Set-up

void Vehicle::_initStreamsAndDerivedTelemetry()
{
    // The sender decides when a message goes out, and this callback decides where: it looks up the
    // primary link at each send, so repeats follow a change of link. With no link at that moment,
    // that send is skipped.
    _repeatSender = new VehicleRepeatSender([this](const mavlink_message_t& message) {
        qCDebug(VehicleLog) << "_sendMessageMultipleNext:" << message.msgid;
        const SharedLinkInterfacePtr link = _vehicleLinkManager ? _vehicleLinkManager->primaryLink().lock() : SharedLinkInterfacePtr();
        if (link) {
            sendMessageOnLinkThreadSafe(link.get(), message);
        }
    }, this);
    _repeatSender->start();

    // The hooks are how the tuning rates reach the vehicle: interval queries and changes become
    // queued commands to the autopilot, and live updates are switched directly. They capture this,
    // so they must not be called once the vehicle is gone.
    VehicleTuningRates::Hooks hooks;
    hooks.requestInterval = [this](uint32_t messageId) {
        queueCommand(_defaultComponentId, VehicleTuningRates::cmdGetMessageInterval, true, static_cast<float>(messageId));
    };
    hooks.setInterval = [this](uint32_t messageId, int intervalUs) {
        queueCommand(_defaultComponentId, VehicleTuningRates::cmdSetMessageInterval, true,
                     static_cast<float>(messageId), static_cast<float>(intervalUs));
    };
    // The setpoint group is switched along with the vehicle's own facts, so that the aimed-for and
    // the actual values update at the same pace while tuning.
    hooks.setLiveUpdates = [this](bool live) {
        setLiveUpdates(live);
        _setpointFactGroup->setLiveUpdates(live);
    };
    _tuningRates = std::make_unique<VehicleTuningRates>(pidTuningTelemetryMessages(), hooks);

    // The three load slots serve only the first load: each disconnects itself when it runs. The
    // geofence and rally slots can also be reached through the callbacks given to the plan load
    // below, so both routes end in the same code.
    connect(_missionManager,    &MissionManager::newMissionItemsAvailable,   this, &Vehicle::_firstMissionLoadComplete);
    // The stored plan is read once the connect sequence is through; a part
    // the vehicle does not support passes as loaded.
    auto* planLoad = new VehicleInitialPlanLoad(this, [this]() { _firstGeoFenceLoadComplete(); },
                                                [this]() { _firstRallyPointLoadComplete(); });
    connect(this, &Vehicle::initialConnectComplete, planLoad, &VehicleInitialPlanLoad::start);
    connect(_geoFenceManager,   &GeoFenceManager::loadComplete,              this, &Vehicle::_firstGeoFenceLoadComplete);
    connect(_rallyPointManager, &RallyPointManager::loadComplete,            this, &Vehicle::_firstRallyPointLoadComplete);

    _initDerivedTelemetry();
}

//-----------------------------------------------------------------------------
// Data streams

void Vehicle::requestDataStream(int stream, unsigned short rate, bool sendMultiple)
{
    // The argument has no effect: the request is handed to the repeat sender in either case. A
    // caller that wants a single send must use requestDataStreamThroughMSgID with false.
    Q_UNUSED(sendMultiple)
    requestDataStreamThroughMSgID(stream, rate, true);
}

void Vehicle::requestDataStreamThroughMSgID(int msgId, unsigned short rate, bool sendMultiple)
{
    mavlink_message_t message;
    const SharedLinkInterfacePtr link = packForPrimaryLink(this, _mavlinkProtocol, "requestDataStream", message,
        [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* packed) {
            // The stream id is one byte on the wire, so only the low eight bits of msgId are kept:
            // 266 would go out as 10.
            mavlink_msg_request_data_stream_pack_chan(systemId, componentId, channel, packed,
                                                      static_cast<uint8_t>(_id), static_cast<uint8_t>(_defaultComponentId),
                                                      static_cast<uint8_t>(msgId & 0xFF), rate, 1 /* start */);
        });
    // Without a primary link the request is dropped, not kept for later; the caller has to ask
    // again.
    if (!link) {
        return;
    }
    // For repeats the link found above serves only for packing, since the repeat sender's callback
    // looks up the primary link afresh. A single send uses the locked link directly.
    if (sendMultiple) {
        _sendMessageMultiple(message);
    } else {
        sendMessageOnLinkThreadSafe(link.get(), message);
    }
}

void Vehicle::_sendMessageMultiple(const mavlink_message_t& message)
{
    // Without a repeat sender, which _initStreamsAndDerivedTelemetry creates, the message is
    // dropped without a log entry.
    if (_repeatSender) {
        _repeatSender->add(message);
    }
}

void Vehicle::_sendMessageMultipleNext()
{
    if (_repeatSender) {
        _repeatSender->sendNext();
    }
}

//-----------------------------------------------------------------------------
// Station time, parameter-to-RC mapping, log data

void Vehicle::_sendVntTimeToVehicle()
{
    sendOnPrimaryLink(this, _mavlinkProtocol, "_sendVntTimeToVehicle",
                      [](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        // SYSTEM_TIME wants microseconds since the Unix epoch, so 1500 ms becomes 1500000; the
        // resolution stays at whole milliseconds. Widening to 64 bits comes before the
        // multiplication. The last argument, the time since boot, is sent as 0.
        const uint64_t unixUsecs = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()) * 1000;
        mavlink_msg_system_time_pack_chan(systemId, componentId, channel, message, unixUsecs, 0);
    });
}

void Vehicle::_ackMavlinkLogData(uint16_t sequence)
{
    // Capturing by reference is fine here because the packing runs before sendOnPrimaryLink
    // returns. The acknowledgement goes out once, and without a primary link it is not sent at
    // all.
    sendOnPrimaryLink(this, _mavlinkProtocol, "_ackMavlinkLogData",
                      [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_logging_ack_pack_chan(systemId, componentId, channel, message,
                                          static_cast<uint8_t>(_id), static_cast<uint8_t>(_defaultComponentId), sequence);
    });
}

void Vehicle::stopMavlinkLogStreaming()
{
    // Unlike the acknowledgement, this goes through the command queue rather than being packed for
    // the primary link here.
    queueCommand(_defaultComponentId, cmdLoggingStop, false);
}

//-----------------------------------------------------------------------------
// Tuning telemetry rates

void Vehicle::setPIDTuningTelemetryMode(bool pidTuning)
{
    // Switching the mode leads back into this class through the hooks set up in
    // _initStreamsAndDerivedTelemetry, which queue the interval commands.
    if (_tuningRates) {
        _tuningRates->setTuningMode(pidTuning);
    }
}

void Vehicle::_handleMessageInterval(const mavlink_message_t& message)
{
    if (!_tuningRates) {
        return;
    }
    mavlink_message_interval_t interval;
    mavlink_msg_message_interval_decode(&message, &interval);
    // This closes the loop of the requestInterval hook: the vehicle answers that command with
    // MESSAGE_INTERVAL, and the tuning rates learn from it the interval in microseconds for that
    // message id.
    _tuningRates->messageIntervalReceived(interval.message_id, interval.interval_us);
}

void Vehicle::_handleTuningCommandAck(int command)
{
    // The command number is passed on without a check here, so telling its own commands from
    // others is left to the tuning rates.
    if (_tuningRates) {
        _tuningRates->commandAcknowledged(command);
    }
}

//-----------------------------------------------------------------------------
// The managers' first work

void Vehicle::_firstMissionLoadComplete()
{
    // A later reload of the mission must not advance the connect sequence again, so the connection
    // is cut before anything else runs.
    disconnect(_missionManager, &MissionManager::newMissionItemsAvailable, this, &Vehicle::_firstMissionLoadComplete);
    if (_initialConnectStateMachine) {
        _initialConnectStateMachine->planLoadFinished();
    }
    // The plan load is looked up on the vehicle rather than kept in a member, and may be absent;
    // the connect sequence is advanced either way.
    if (VehicleInitialPlanLoad* planLoad = VehicleInitialPlanLoad::of(this)) {
        planLoad->missionLoaded();
    }
}

void Vehicle::_firstGeoFenceLoadComplete()
{
    // This cuts only the signal's route. The plan load's callback can still call the method
    // directly, and disconnecting a second time then does no harm.
    disconnect(_geoFenceManager, &GeoFenceManager::loadComplete, this, &Vehicle::_firstGeoFenceLoadComplete);
    if (_initialConnectStateMachine) {
        _initialConnectStateMachine->planLoadFinished();
    }
    if (VehicleInitialPlanLoad* planLoad = VehicleInitialPlanLoad::of(this)) {
        planLoad->geoFenceLoaded();
    }
}

void Vehicle::_firstRallyPointLoadComplete()
{
    disconnect(_rallyPointManager, &RallyPointManager::loadComplete, this, &Vehicle::_firstRallyPointLoadComplete);
    // Here the plan load is told first and the connect sequence last, the reverse of the mission
    // and geofence slots, because the initial plan has to be marked complete in between.
    if (VehicleInitialPlanLoad* planLoad = VehicleInitialPlanLoad::of(this)) {
        planLoad->rallyPointsLoaded();
    }
    // Set before advancing: a step the advance runs may already read it.
    _setInitialPlanRequestComplete(true);
    if (_initialConnectStateMachine) {
        _initialConnectStateMachine->planLoadFinished();
    }
}
