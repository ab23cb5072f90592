// Vehicle: messages the vehicle puts on its link besides commands (data-stream
// requests through the repeat sender, the station's time, parameter-to-RC
// mapping, log-data acknowledgements), gimbal and camera-trigger commands,
// the tuning telemetry rates, and the reactions to the plan and parameter
// managers finishing their first work.

#include "Vehicle.h"

#include "FirmwarePlugin.h"
#include "GeoFenceManager.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MissionManager.h"
#include "RallyPointManager.h"
#include "VehicleRepeatSender.h"
#include "VehicleSetpointFactGroup.h"
#include "VehicleTuningRates.h"
#include "VntLoggingCategory.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_logging_ack.h"
#include "mavlink_msg_message_interval.h"
#include "mavlink_msg_param_map_rc.h"
#include "mavlink_msg_request_data_stream.h"
#include "mavlink_msg_system_time.h"

#include <QDateTime>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(VehicleLog)

namespace {

constexpr int     cmdDoDigicamControl   = 203;    // MAV_CMD_DO_DIGICAM_CONTROL
constexpr int     cmdDoMountControl     = 205;    // MAV_CMD_DO_MOUNT_CONTROL
constexpr int     cmdLoggingStop        = 2511;   // MAV_CMD_LOGGING_STOP
constexpr float   mountModeTargeting    = 2;      // MAV_MOUNT_MODE_MAVLINK_TARGETING
constexpr uint8_t paramMapTargetComponent = 1;
constexpr int     paramIdLength         = 16;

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
    VehicleLinkManager*          links = vehicle->vehicleLinkManager();
    const SharedLinkInterfacePtr link  = links ? links->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!link || !protocol) {
        qCDebug(VehicleLog) << QStringLiteral("%1: primary link gone!").arg(QLatin1String(who));
        return SharedLinkInterfacePtr();
    }
    pack(static_cast<uint8_t>(protocol->getSystemId()), static_cast<uint8_t>(protocol->getComponentId()),
         link->mavlinkChannel(), &message);
    return link;
}

// packForPrimaryLink, then the message goes out once.
template<class Pack>
static void sendOnPrimaryLink(Vehicle* vehicle, MAVLinkProtocol* protocol, const char* who, Pack pack)
{
    mavlink_message_t message;
    if (const SharedLinkInterfacePtr link = packForPrimaryLink(vehicle, protocol, who, message, pack)) {
        vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
    }
}

//-----------------------------------------------------------------------------
// Set-up

void Vehicle::_initStreamsAndDerivedTelemetry()
{
    _repeatSender = new VehicleRepeatSender([this](const mavlink_message_t& message) {
        qCDebug(VehicleLog) << "_sendMessageMultipleNext:" << message.msgid;
        const SharedLinkInterfacePtr link = _vehicleLinkManager ? _vehicleLinkManager->primaryLink().lock() : SharedLinkInterfacePtr();
        if (link) {
            sendMessageOnLinkThreadSafe(link.get(), message);
        }
    }, this);
    _repeatSender->start();

    VehicleTuningRates::Hooks hooks;
    hooks.requestInterval = [this](uint32_t messageId) {
        queueCommand(_defaultComponentId, VehicleTuningRates::cmdGetMessageInterval, true, static_cast<float>(messageId));
    };
    hooks.setInterval = [this](uint32_t messageId, int intervalUs) {
        queueCommand(_defaultComponentId, VehicleTuningRates::cmdSetMessageInterval, true,
                     static_cast<float>(messageId), static_cast<float>(intervalUs));
    };
    hooks.setLiveUpdates = [this](bool live) {
        setLiveUpdates(live);
        _setpointFactGroup->setLiveUpdates(live);
    };
    _tuningRates = std::make_unique<VehicleTuningRates>(pidTuningTelemetryMessages(), hooks);

    connect(_parameterManager,  &ParameterManager::parametersReadyChanged,   this, &Vehicle::_parametersReady);
    connect(_missionManager,    &MissionManager::newMissionItemsAvailable,   this, &Vehicle::_firstMissionLoadComplete);
    connect(_geoFenceManager,   &GeoFenceManager::loadComplete,              this, &Vehicle::_firstGeoFenceLoadComplete);
    connect(_rallyPointManager, &RallyPointManager::loadComplete,            this, &Vehicle::_firstRallyPointLoadComplete);

    _initDerivedTelemetry();
}

//-----------------------------------------------------------------------------
// Data streams

void Vehicle::requestDataStream(int stream, unsigned short rate, bool sendMultiple)
{
    Q_UNUSED(sendMultiple)
    requestDataStreamThroughMSgID(stream, rate, true);
}

void Vehicle::requestDataStreamThroughMSgID(int msgId, unsigned short rate, bool sendMultiple)
{
    mavlink_message_t message;
    const SharedLinkInterfacePtr link = packForPrimaryLink(this, _mavlinkProtocol, "requestDataStream", message,
        [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* packed) {
            mavlink_msg_request_data_stream_pack_chan(systemId, componentId, channel, packed,
                                                      static_cast<uint8_t>(_id), static_cast<uint8_t>(_defaultComponentId),
                                                      static_cast<uint8_t>(msgId & 0xFF), rate, 1 /* start */);
        });
    if (!link) {
        return;
    }
    if (sendMultiple) {
        _sendMessageMultiple(message);
    } else {
        sendMessageOnLinkThreadSafe(link.get(), message);
    }
}

void Vehicle::_sendMessageMultiple(const mavlink_message_t& message)
{
    if (_repeatSender) {
        _repeatSender->add(message);
    }
}

//-----------------------------------------------------------------------------
// Station time, parameter-to-RC mapping, log data

void Vehicle::_sendVntTimeToVehicle()
{
    sendOnPrimaryLink(this, _mavlinkProtocol, "_sendVntTimeToVehicle",
                      [](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        const uint64_t unixUsecs = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()) * 1000;
        mavlink_msg_system_time_pack_chan(systemId, componentId, channel, message, unixUsecs, 0);
    });
}

void Vehicle::sendParamMapRC(const QString& paramName, double scale, double centerValue, int tuningID,
                             double minValue, double maxValue)
{
    // Sixteen characters fill the field without a terminating zero.
    char paramId[paramIdLength] = {};
    const QByteArray latin1 = paramName.toLatin1();
    std::memcpy(paramId, latin1.constData(), static_cast<size_t>(qMin(latin1.size(), paramIdLength)));

    sendOnPrimaryLink(this, _mavlinkProtocol, "sendParamMapRC",
                      [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_param_map_rc_pack_chan(systemId, componentId, channel, message,
                                           static_cast<uint8_t>(_id), paramMapTargetComponent, paramId, -1,
                                           static_cast<uint8_t>(tuningID),
                                           static_cast<float>(centerValue), static_cast<float>(scale),
                                           static_cast<float>(minValue), static_cast<float>(maxValue));
    });
}

void Vehicle::clearAllParamMapRC()
{
    const char emptyId[paramIdLength] = {};
    for (uint8_t tuningId = 0; tuningId < 3; tuningId++) {
        sendOnPrimaryLink(this, _mavlinkProtocol, "clearAllParamMapRC",
                          [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
            mavlink_msg_param_map_rc_pack_chan(systemId, componentId, channel, message,
                                               static_cast<uint8_t>(_id), paramMapTargetComponent, emptyId, -2,
                                               tuningId, 0, 0, 0, 0);
        });
    }
}

void Vehicle::_ackMavlinkLogData(uint16_t sequence)
{
    sendOnPrimaryLink(this, _mavlinkProtocol, "_ackMavlinkLogData",
                      [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_logging_ack_pack_chan(systemId, componentId, channel, message,
                                          static_cast<uint8_t>(_id), static_cast<uint8_t>(_defaultComponentId), sequence);
    });
}

void Vehicle::stopMavlinkLogStreaming()
{
    queueCommand(_defaultComponentId, cmdLoggingStop, false);
}

//-----------------------------------------------------------------------------
// Gimbal and camera trigger

void Vehicle::gimbalControlValue(double pitch, double yaw)
{
    queueCommand(_defaultComponentId, cmdDoMountControl, false,
                 static_cast<float>(pitch), 0, static_cast<float>(yaw), 0, 0, 0, mountModeTargeting);
}

void Vehicle::gimbalPitchStep(int direction)
{
    if (_haveGimbalData) {
        gimbalControlValue(static_cast<double>(_curGimbalPitch) + direction, static_cast<double>(_curGimbalYaw));
    }
}

void Vehicle::gimbalYawStep(int direction)
{
    if (_haveGimbalData) {
        gimbalControlValue(static_cast<double>(_curGimbalPitch), static_cast<double>(_curGimbalYaw) + direction);
    }
}

void Vehicle::centerGimbal()
{
    if (_haveGimbalData) {
        gimbalControlValue(0, 0);
    }
}

void Vehicle::triggerSimpleCamera()
{
    queueCommand(_defaultComponentId, cmdDoDigicamControl, false, 0, 0, 0, 0, 1);
}

//-----------------------------------------------------------------------------
// Tuning telemetry rates

void Vehicle::setPIDTuningTelemetryMode(bool pidTuning)
{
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
    _tuningRates->messageIntervalReceived(interval.message_id, interval.interval_us);
}

void Vehicle::_handleTuningCommandAck(int command)
{
    if (_tuningRates) {
        _tuningRates->commandAcknowledged(command);
    }
}

//-----------------------------------------------------------------------------
// The managers' first work

void Vehicle::_parametersReady(bool parametersReady)
{
    qCDebug(VehicleLog) << "_parametersReady" << parametersReady;

    // Twice: the vehicle may miss one on a lossy link.
    _sendVntTimeToVehicle();
    _sendVntTimeToVehicle();

    if (!parametersReady) {
        return;
    }
    disconnect(_parameterManager, &ParameterManager::parametersReadyChanged, this, &Vehicle::_parametersReady);

    const QString autoDisarmName = _firmwarePlugin ? _firmwarePlugin->autoDisarmParameter(this) : QString();
    if (!autoDisarmName.isEmpty() && _parameterManager->parameterExists(_defaultComponentId, autoDisarmName)) {
        connect(_parameterManager->getParameter(_defaultComponentId, autoDisarmName), &Fact::rawValueChanged,
                this, &Vehicle::autoDisarmChanged);
        emit autoDisarmChanged();
    }
}

void Vehicle::_firstMissionLoadComplete()
{
    disconnect(_missionManager, &MissionManager::newMissionItemsAvailable, this, &Vehicle::_firstMissionLoadComplete);
}

void Vehicle::_firstGeoFenceLoadComplete()
{
    disconnect(_geoFenceManager, &GeoFenceManager::loadComplete, this, &Vehicle::_firstGeoFenceLoadComplete);
}

void Vehicle::_firstRallyPointLoadComplete()
{
    disconnect(_rallyPointManager, &RallyPointManager::loadComplete, this, &Vehicle::_firstRallyPointLoadComplete);
    _initialPlanRequestComplete = true;
    emit initialPlanRequestCompleteChanged(true);
}
