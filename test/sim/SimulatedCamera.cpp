#include "SimulatedCamera.h"

#include "SimulatedVehicle.h"

#include "mavlink_msg_camera_information.h"
#include "mavlink_msg_command_long.h"

#include <QElapsedTimer>

#include <cstring>

namespace {

constexpr uint32_t kHeartbeatId         = 0;
constexpr uint32_t kCameraInformationId = 259;
constexpr uint32_t kCommandLongId       = 76;
constexpr int      kRequestMessage      = 512;
constexpr uint8_t  kTypeCamera          = 30;   // MAV_TYPE_CAMERA
constexpr uint8_t  kAutopilotInvalid    = 8;    // MAV_AUTOPILOT_INVALID
constexpr uint8_t  kResultAccepted      = 0;
constexpr uint8_t  kResultInProgress    = 5;

} // namespace

SimulatedCamera::SimulatedCamera(SimulatedVehicle* vehicle, uint8_t componentId)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _componentId(componentId)
{
    setInformation(QStringLiteral("SimVendor"), QStringLiteral("SimCamera"), 0x00000103);
    connect(vehicle, &SimulatedVehicle::messageReceived, this, &SimulatedCamera::_messageReceived);
    connect(&_heartbeatTimer, &QTimer::timeout, this, &SimulatedCamera::sendHeartbeat);
}

void SimulatedCamera::setInformation(const QString& vendor, const QString& model, uint32_t flags,
                                     uint32_t firmwareVersion, const QString& definitionUri)
{
    mavlink_camera_information_t info{};
    info.flags            = flags;
    info.firmware_version = firmwareVersion;
    const QByteArray v = vendor.toUtf8().left(32);
    const QByteArray m = model.toUtf8().left(32);
    const QByteArray u = definitionUri.toUtf8().left(140);
    std::memcpy(info.vendor_name, v.constData(), static_cast<size_t>(v.size()));
    std::memcpy(info.model_name, m.constData(), static_cast<size_t>(m.size()));
    std::memcpy(info.cam_definition_uri, u.constData(), static_cast<size_t>(u.size()));
    _information = SimulatedVehicle::payloadOf(info);
}

void SimulatedCamera::setCommandAnswer(int command, Answer answer, uint8_t refuseResult)
{
    _rules.insert(command, Rule{ answer, refuseResult });
}

void SimulatedCamera::addCommandMessage(int command, uint32_t msgid, const QByteArray& payload)
{
    _commandMessages[command].append(qMakePair(msgid, payload));
}

QList<SimulatedCamera::Command> SimulatedCamera::commands(int command) const
{
    QList<Command> list;
    for (const Command& c : _commands) {
        if (c.command == command) {
            list.append(c);
        }
    }
    return list;
}

void SimulatedCamera::startHeartbeats(int intervalMs)
{
    sendHeartbeat();
    _heartbeatTimer.start(intervalMs);
}

void SimulatedCamera::stopHeartbeats()
{
    _heartbeatTimer.stop();
}

qint64 SimulatedCamera::monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) {
        clock.start();
    }
    return clock.elapsed();
}

bool SimulatedCamera::sendHeartbeat()
{
    // HEARTBEAT wire layout: custom_mode (uint32), type, autopilot, base_mode, system_status, mavlink_version.
    QByteArray payload(9, '\0');
    payload[4] = static_cast<char>(kTypeCamera);
    payload[5] = static_cast<char>(kAutopilotInvalid);
    payload[7] = 4;   // MAV_STATE_ACTIVE
    payload[8] = 3;
    return send(kHeartbeatId, payload);
}

bool SimulatedCamera::send(uint32_t msgid, const QByteArray& payload)
{
    return _vehicle->send(SimulatedVehicle::buildFrame(_vehicle->mavlinkVersion(), _sequence++, _vehicle->systemId(),
                                                       _componentId, msgid, payload));
}

bool SimulatedCamera::sendInformation()
{
    return send(kCameraInformationId, _information);
}

void SimulatedCamera::_messageReceived(const mavlink_message_t& message)
{
    if (message.msgid != kCommandLongId) {
        return;
    }
    mavlink_command_long_t command;
    mavlink_msg_command_long_decode(&message, &command);
    if (command.target_system != _vehicle->systemId() || command.target_component != _componentId) {
        return;
    }
    Command record;
    record.command    = command.command;
    record.receivedMs = monotonicMs();
    const float params[7] = { command.param1, command.param2, command.param3, command.param4,
                              command.param5, command.param6, command.param7 };
    std::memcpy(record.params, params, sizeof params);
    _commands.append(record);

    const Rule rule = _rules.value(command.command);
    switch (rule.answer) {
    case Answer::Silent:
        return;
    case Answer::Refuse:
        _vehicle->sendCommandAck(command.command, rule.refuseResult, message.sysid, message.compid, _componentId);
        return;
    case Answer::InProgress:
        _vehicle->sendCommandAck(command.command, kResultInProgress, message.sysid, message.compid, _componentId);
        return;
    case Answer::Accept:
        _vehicle->sendCommandAck(command.command, kResultAccepted, message.sysid, message.compid, _componentId);
        break;
    }
    if (command.command == kRequestMessage && static_cast<uint32_t>(command.param1) == kCameraInformationId
            && _answersInformation) {
        sendInformation();
    }
    const auto messages = _commandMessages.value(command.command);
    for (const auto& m : messages) {
        send(m.first, m.second);
    }
}
