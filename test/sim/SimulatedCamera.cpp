/*
 * Acts as a camera component on a simulated vehicle: it sends heartbeats, records the commands and
 * extended-parameter requests addressed to it, and answers them by rules that a test sets
 * beforehand. Messages come in through the vehicle's messageReceived signal, and other message
 * types are ignored. A request is recorded before its rule is looked up, so a test can also see
 * those that got no answer. Camera messages leave through send(), which combines the vehicle's
 * system id with the camera's component id, while command acknowledgements go through the
 * vehicle's sendCommandAck.
 */
#include "SimulatedCamera.h"

#include "SimulatedVehicle.h"

#include "mavlink_msg_camera_information.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_param_ext_ack.h"
#include "mavlink_msg_param_ext_request_read.h"
#include "mavlink_msg_param_ext_set.h"
#include "mavlink_msg_param_ext_value.h"

#include <QElapsedTimer>

#include <cstring>

namespace {

constexpr uint32_t kHeartbeatId         = 0;
constexpr uint32_t kCameraInformationId = 259;
constexpr uint32_t kCommandLongId       = 76;
constexpr uint32_t kParamExtRequestRead = 320;
constexpr uint32_t kParamExtValue       = 322;
constexpr uint32_t kParamExtSet         = 323;
constexpr uint32_t kParamExtAck         = 324;
constexpr int      kRequestMessage      = 512;
constexpr uint8_t  kTypeCamera          = 30;   // MAV_TYPE_CAMERA
constexpr uint8_t  kAutopilotInvalid    = 8;    // MAV_AUTOPILOT_INVALID
constexpr uint8_t  kResultAccepted      = 0;
constexpr uint8_t  kResultInProgress    = 5;

} // namespace

// The vehicle is also the QObject parent, so it deletes the camera along with itself. Heartbeats
// wait for startHeartbeats().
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
                                     uint32_t firmwareVersion, const QString& definitionUri, uint16_t definitionVersion)
{
    mavlink_camera_information_t info{};
    info.cam_definition_version = definitionVersion;
    info.flags            = flags;
    info.firmware_version = firmwareVersion;
    // The limits count UTF-8 bytes, not characters. Shorter text is followed by zeros from the
    // cleared struct, and a name of exactly 32 bytes fills its field with no terminator.
    const QByteArray v = vendor.toUtf8().left(32);
    const QByteArray m = model.toUtf8().left(32);
    const QByteArray u = definitionUri.toUtf8().left(140);
    std::memcpy(info.vendor_name, v.constData(), static_cast<size_t>(v.size()));
    std::memcpy(info.model_name, m.constData(), static_cast<size_t>(m.size()));
    std::memcpy(info.cam_definition_uri, u.constData(), static_cast<size_t>(u.size()));
    // Kept as ready payload bytes, which sendInformation() repeats until the next call here.
    _information = SimulatedVehicle::payloadOf(info);
}

void SimulatedCamera::setCommandAnswer(int command, Answer answer, uint8_t refuseResult)
{
    _rules.insert(command, Rule{ answer, refuseResult });
}

void SimulatedCamera::addCommandMessage(int command, uint32_t msgid, const QByteArray& payload)
{
    // Appends instead of replacing: the messages added for one command go out in this order once
    // it is accepted.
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
    // Sent at once, because the timer first fires after a full interval.
    sendHeartbeat();
    _heartbeatTimer.start(intervalMs);
}

void SimulatedCamera::stopHeartbeats()
{
    _heartbeatTimer.stop();
}

qint64 SimulatedCamera::monotonicMs()
{
    // One clock for the whole process, started by the first call, so times recorded by different
    // cameras can be compared.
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
    // custom_mode fills bytes 0 to 3, so the type is at index 4; base_mode at index 6 stays 0.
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

void SimulatedCamera::setExtParam(const QString& name, uint8_t type, const QByteArray& value)
{
    // Stored at exactly 128 bytes: a 5-byte value gains 123 zeros and a longer one is cut.
    // sendParamValue() relies on this, as it copies 128 bytes without checking the size.
    QByteArray field = value.left(128);
    field.append(QByteArray(128 - field.size(), '\0'));
    _extParams.insert(name, ExtParam{ type, field });
}

void SimulatedCamera::setParamSetAnswer(const QString& name, uint8_t result, int delayMs, bool silent)
{
    _setRules.insert(name, ParamRule{ result, delayMs, silent });
}

void SimulatedCamera::setParamReadAnswer(const QString& name, bool silent, int delayMs)
{
    _readRules.insert(name, ParamRule{ 0, delayMs, silent });
}

bool SimulatedCamera::sendParamValue(const QString& name)
{
    if (!_extParams.contains(name)) {
        return false;
    }
    const ExtParam& param = _extParams[name];
    mavlink_param_ext_value_t value{};
    const QByteArray id = name.toUtf8().left(16);
    std::memcpy(value.param_id, id.constData(), static_cast<size_t>(id.size()));
    std::memcpy(value.param_value, param.value.constData(), 128);
    value.param_type  = param.type;
    // The count is the number of stored parameters; param_index is not set and stays 0.
    value.param_count = static_cast<uint16_t>(_extParams.size());
    return send(kParamExtValue, SimulatedVehicle::payloadOf(value));
}

// Called for the two parameter request types alone, so whatever is not a set is decoded as a read.
void SimulatedCamera::_paramMessage(const mavlink_message_t& message)
{
    if (message.msgid == kParamExtSet) {
        mavlink_param_ext_set_t set;
        mavlink_msg_param_ext_set_decode(&message, &set);
        // Both ids must match exactly; a broadcast target gets no special treatment.
        if (set.target_system != _vehicle->systemId() || set.target_component != _componentId) {
            return;
        }
        ParamSet record;
        // The raw bytes keep whatever follows the terminator for a test to inspect. The name is
        // bounded by strnlen because a 16-character id has no terminator.
        record.rawId      = QByteArray(set.param_id, 16);
        record.name       = QString::fromUtf8(set.param_id, static_cast<int>(strnlen(set.param_id, 16)));
        record.type       = set.param_type;
        record.value      = QByteArray(set.param_value, 128);
        record.receivedMs = monotonicMs();
        _paramSets.append(record);
        const ParamRule rule = _setRules.value(record.name);
        if (rule.silent) {
            return;
        }
        // An accepted value is stored on receipt, even if its acknowledgement is delayed, and a
        // name not seen before is added.
        if (rule.result == 0 /* PARAM_ACK_ACCEPTED */) {
            _extParams.insert(record.name, ExtParam{ record.type, record.value });
        }
        // A refused set reports the value still held: if 5 is stored and 7 is refused, the
        // acknowledgement carries 5. For an unknown name it carries the requested type and 128
        // zeros.
        const ExtParam current = _extParams.value(record.name, ExtParam{ record.type, QByteArray(128, '\0') });
        mavlink_param_ext_ack_t ack{};
        std::memcpy(ack.param_id, set.param_id, 16);
        std::memcpy(ack.param_value, current.value.constData(), 128);
        ack.param_type   = current.type;
        ack.param_result = rule.result;
        const QByteArray payload = SimulatedVehicle::payloadOf(ack);
        // The payload is fixed before the delay, so later changes do not alter this
        // acknowledgement. Using this as context drops the pending reply if the camera is
        // destroyed.
        QTimer::singleShot(rule.delayMs, this, [this, payload]() { send(kParamExtAck, payload); });
        return;
    }
    mavlink_param_ext_request_read_t read;
    mavlink_msg_param_ext_request_read_decode(&message, &read);
    if (read.target_system != _vehicle->systemId() || read.target_component != _componentId) {
        return;
    }
    const QString name = QString::fromUtf8(read.param_id, static_cast<int>(strnlen(read.param_id, 16)));
    _paramReads.append(name);
    const ParamRule rule = _readRules.value(name);
    if (!rule.silent) {
        // Unlike the set reply, the value is looked up when the timer fires, so a change made
        // during the delay is sent. A name that is still unknown then gets no answer.
        QTimer::singleShot(rule.delayMs, this, [this, name]() { sendParamValue(name); });
    }
}

void SimulatedCamera::_messageReceived(const mavlink_message_t& message)
{
    if (message.msgid == kParamExtSet || message.msgid == kParamExtRequestRead) {
        _paramMessage(message);
        return;
    }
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
        // No final result follows by itself; a test that wants one has to send it.
        _vehicle->sendCommandAck(command.command, kResultInProgress, message.sysid, message.compid, _componentId);
        return;
    case Answer::Accept:
        _vehicle->sendCommandAck(command.command, kResultAccepted, message.sysid, message.compid, _componentId);
        // Accept is the one answer that goes on to the messages below, so the acknowledgement is
        // sent before them.
        break;
    }
    // The requested message id travels as a float parameter, and 259 converts back exactly. The
    // information goes out ahead of messages added for the same command.
    if (command.command == kRequestMessage && static_cast<uint32_t>(command.param1) == kCameraInformationId
            && _answersInformation) {
        sendInformation();
    }
    const auto messages = _commandMessages.value(command.command);
    for (const auto& m : messages) {
        send(m.first, m.second);
    }
}
