/*
 * Plays the vehicle's end of a MAVLink link: it frames messages, sends them, and reacts to what
 * the station sends back. Bytes from a UDP socket or an attached device meet in one parser, which
 * logs each valid message, signals it, answers commands by rules a test has set, and then runs the
 * test's own responder. An attached device takes precedence for sending; over UDP, bind() and a
 * station port are needed before anything can leave. Mode, armed flag and sequence counter are
 * shared state that both the answers and the heartbeats draw on.
 */
#include "SimulatedVehicle.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_command_ack.h"
#include "mavlink_msg_command_int.h"
#include "mavlink_msg_command_long.h"
#include "mavlink_msg_data_transmission_handshake.h"
#include "mavlink_msg_encapsulated_data.h"
#include "mavlink_msg_message_interval.h"
#include "mavlink_msg_set_mode.h"

#include <QIODevice>
#include <QtEndian>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t heartbeatId          = 0;
constexpr int      heartbeatPayloadSize = 9;
constexpr uint32_t commandAckId         = 77;
constexpr uint32_t setModeId            = 11;
constexpr uint32_t commandIntId         = 75;
constexpr uint32_t commandLongId        = 76;
constexpr int      cmdArmDisarm         = 400;
constexpr int      cmdRequestMessage    = 512;
constexpr int      cmdGetMessageInterval = 510;
constexpr int      cmdSetMessageInterval = 511;
constexpr uint32_t messageIntervalId    = 244;
constexpr uint8_t  resultAccepted       = 0;
constexpr uint8_t  resultInProgress     = 5;
// Armed bit in HEARTBEAT's base_mode; an arm or disarm command changes this bit and leaves the
// other mode bits alone.
constexpr uint8_t  armedFlag            = 128;
constexpr int      finalAnswerDelayMs   = 50;

} // namespace

SimulatedVehicle::SimulatedVehicle(uint8_t systemId, uint8_t componentId, QObject* parent)
    : QObject(parent)
    , _systemId(systemId)
    , _componentId(componentId)
{
    connect(&_heartbeatTimer, &QTimer::timeout, this, &SimulatedVehicle::sendHeartbeat);
}

SimulatedVehicle::~SimulatedVehicle() = default;

bool SimulatedVehicle::bind()
{
    // Dropping the former socket lets bind() be called again, though the port may then differ.
    delete _socket;
    _socket = new QUdpSocket(this);
    // Port 0 makes the system pick a free port, so several vehicles can run side by side;
    // localPort() tells which one it was.
    if (!_socket->bind(QHostAddress(QHostAddress::LocalHost), 0)) {
        return false;
    }
    connect(_socket, &QUdpSocket::readyRead, this, &SimulatedVehicle::_readDatagrams);
    return true;
}

quint16 SimulatedVehicle::localPort() const
{
    return _socket ? _socket->localPort() : 0;
}

// Over UDP a port of 0 means no station, and send() then returns false.
void SimulatedVehicle::setStation(quint16 port, const QHostAddress& address)
{
    _stationPort    = port;
    _stationAddress = address;
}

void SimulatedVehicle::startHeartbeats(int intervalMs)
{
    _heartbeatTimer.start(intervalMs);
}

void SimulatedVehicle::stopHeartbeats()
{
    _heartbeatTimer.stop();
}

QByteArray SimulatedVehicle::heartbeatFrame()
{
    // HEARTBEAT wire layout: custom_mode (uint32), type, autopilot, base_mode,
    // system_status, mavlink_version (uint8 each).
    QByteArray payload(heartbeatPayloadSize, '\0');
    // Writes custom_mode low byte first whatever the host's byte order: 0x04030000 becomes the
    // bytes 00 00 03 04.
    for (int i = 0; i < 4; i++) {
        payload[i] = static_cast<char>((_customMode >> (8 * i)) & 0xff);
    }
    payload[4] = static_cast<char>(_vehicleType);
    payload[5] = static_cast<char>(_autopilot);
    payload[6] = static_cast<char>(_baseMode);
    payload[7] = static_cast<char>(_systemStatus);
    payload[8] = 3;   // MAVLink protocol version field
    return frame(heartbeatId, payload);
}

// Frames in the vehicle's own name. Each call uses up a sequence number, so build frames in the
// order they are to be sent; the number wraps after 255.
QByteArray SimulatedVehicle::frame(uint32_t msgid, const QByteArray& payload)
{
    return buildFrame(_mavlinkVersion, _sequence++, _systemId, _componentId, msgid, payload);
}

// Keeps a separate counter for each component, because receivers track lost messages per system
// and component; sharing the vehicle's counter would show gaps.
QByteArray SimulatedVehicle::componentFrame(uint8_t componentId, uint32_t msgid, const QByteArray& payload)
{
    return buildFrame(_mavlinkVersion, _componentSequences[componentId]++, _systemId, componentId, msgid, payload);
}

// Builds a complete unsigned frame for either protocol version: it fits the payload to the
// message's length, writes the header, then appends the checksum. Sequence and ids come from the
// caller, so this changes no counter.
QByteArray SimulatedVehicle::buildFrame(int version, uint8_t sequence, uint8_t systemId, uint8_t componentId,
                                        uint32_t msgid, const QByteArray& payload)
{
    const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(msgid);
    // An id without a table entry gets CRC extra 0, and a receiver that uses another value for
    // that message drops the frame.
    const uint8_t crcExtra = entry ? entry->crc_extra : 0;

    QByteArray body = payload;
    if (version == 1) {
        // MAVLink 1 carries the base fields only.
        const int length = entry ? entry->min_msg_len : body.size();
        body.resize(length);
    } else {
        // MAVLink 2 drops trailing zeros, keeping at least one byte.
        if (entry && body.size() < entry->max_msg_len) {
            // Padding to full length first means that even an empty payload of a known message
            // ends up with the one byte that must stay.
            body.append(QByteArray(entry->max_msg_len - body.size(), '\0'));
        }
        // A heartbeat keeps its 9 bytes because the last one is 3, while a payload of nothing but
        // zeros shrinks to a single byte.
        while (body.size() > 1 && body.at(body.size() - 1) == '\0') {
            body.chop(1);
        }
    }
    // The length field is one byte, so a longer body could not be described by the header.
    if (body.size() > MAVLINK_MAX_PAYLOAD_LEN) {
        body.truncate(MAVLINK_MAX_PAYLOAD_LEN);
    }

    QByteArray frameBytes;
    if (version == 1) {
        frameBytes.append(static_cast<char>(MAVLINK_STX_MAVLINK1));
        frameBytes.append(static_cast<char>(body.size()));
        frameBytes.append(static_cast<char>(sequence));
        frameBytes.append(static_cast<char>(systemId));
        frameBytes.append(static_cast<char>(componentId));
        // The MAVLink 1 header has one byte for the id, so messages with ids above 255 need
        // version 2.
        frameBytes.append(static_cast<char>(msgid & 0xFF));
    } else {
        frameBytes.append(static_cast<char>(MAVLINK_STX));
        frameBytes.append(static_cast<char>(body.size()));
        frameBytes.append('\0');   // incompatibility flags
        frameBytes.append('\0');   // compatibility flags
        frameBytes.append(static_cast<char>(sequence));
        frameBytes.append(static_cast<char>(systemId));
        frameBytes.append(static_cast<char>(componentId));
        // The 24-bit id goes low byte first: 300 is 0x00012C and becomes 2C 01 00.
        frameBytes.append(static_cast<char>(msgid & 0xFF));
        frameBytes.append(static_cast<char>((msgid >> 8) & 0xFF));
        frameBytes.append(static_cast<char>((msgid >> 16) & 0xFF));
    }
    frameBytes.append(body);

    // The checksum covers everything after the start byte, then the CRC extra.
    uint16_t crc = crc_calculate(reinterpret_cast<const uint8_t*>(frameBytes.constData()) + 1,
                                 static_cast<size_t>(frameBytes.size() - 1));
    // The extra byte is mixed in but not transmitted. It ties the checksum to the message
    // definition, so a receiver with a different layout for the same id rejects the frame.
    crc_accumulate(crcExtra, &crc);
    frameBytes.append(static_cast<char>(crc & 0xFF));
    frameBytes.append(static_cast<char>(crc >> 8));
    return frameBytes;
}

//-----------------------------------------------------------------------------
// Terrain reroute

bool SimulatedVehicle::sendRouteRequest(double startLatitude, double startLongitude, int32_t startAltitude,
                                        double endLatitude, double endLongitude, int32_t endAltitude,
                                        uint8_t routeType, uint8_t routeOption, uint8_t componentId)
{
    constexpr uint32_t routeRequestId = 414;
    QByteArray payload(28, '\0');
    char* p = payload.data();
    // Rounding matters here: a product such as 47.3977418 * 1e7 can land just below the whole
    // number, and a plain cast would lose one unit.
    qToLittleEndian<qint32>(qint32(std::lround(startLatitude * 1e7)), p);
    qToLittleEndian<qint32>(qint32(std::lround(startLongitude * 1e7)), p + 4);
    qToLittleEndian<qint32>(startAltitude, p + 8);
    qToLittleEndian<qint32>(qint32(std::lround(endLatitude * 1e7)), p + 12);
    qToLittleEndian<qint32>(qint32(std::lround(endLongitude * 1e7)), p + 16);
    qToLittleEndian<qint32>(endAltitude, p + 20);
    payload[26] = char(routeType);
    payload[27] = char(routeOption);
    return send(buildFrame(_mavlinkVersion, _sequence++, _systemId, componentId ? componentId : _componentId,
                           routeRequestId, payload));
}

// Picks route acknowledgements out of the raw bytes with its own framing and its own CRC extra, so
// it doesn't depend on the message table the parser uses. Nothing is kept between calls: a frame
// has to lie whole within one chunk to be recorded.
void SimulatedVehicle::_collectRouteAcks(const QByteArray& chunk)
{
    constexpr uint32_t routeAckId = 415;
    constexpr uint8_t  routeAckCrcExtra = 80;
    QList<RouteAck>& acks = _routeAcks;
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.constData());
        const int size = chunk.size();
        int at = 0;
        while (at < size) {
            if (bytes[at] == MAVLINK_STX && at + 10 <= size) {
                const int length = bytes[at + 1];
                const bool signedFrame = bytes[at + 2] & MAVLINK_IFLAG_SIGNED;
                // 10 header bytes, the payload, 2 checksum bytes, and 13 more if the frame is
                // signed. A 5-byte payload makes 17 bytes unsigned and 30 signed.
                const int frameSize = 10 + length + 2 + (signedFrame ? 13 : 0);
                if (at + frameSize > size) {
                    break;
                }
                const uint32_t msgid = bytes[at + 7] | (bytes[at + 8] << 8) | (uint32_t(bytes[at + 9]) << 16);
                if (msgid == routeAckId) {
                    // Covers the 9 header bytes after the start byte plus the payload, matching
                    // how buildFrame() computes it.
                    uint16_t crc = crc_calculate(bytes + at + 1, size_t(9 + length));
                    crc_accumulate(routeAckCrcExtra, &crc);
                    const uint16_t sent = bytes[at + 10 + length] | (bytes[at + 11 + length] << 8);
                    if (crc == sent) {
                        // MAVLink 2 senders drop trailing zeros, so the payload may be shorter
                        // than 5 bytes. The zeroed array restores them: a status of 0 that was not
                        // sent still reads as 0, while payloadLength keeps the length on the wire.
                        uint8_t payload[5] = {};
                        std::memcpy(payload, bytes + at + 10, size_t(qMin(length, 5)));
                        RouteAck ack;
                        ack.targetSystem    = payload[0];
                        ack.targetComponent = payload[1];
                        ack.routeType       = payload[2];
                        ack.routeOption     = payload[3];
                        ack.status          = payload[4];
                        ack.senderSystem    = bytes[at + 5];
                        ack.senderComponent = bytes[at + 6];
                        ack.payloadLength   = length;
                        acks.append(ack);
                    }
                }
                // Jumps over the whole frame even if its id or checksum doesn't match, so a
                // payload byte equal to the start byte isn't taken for a new frame.
                at += frameSize;
            } else if (bytes[at] == MAVLINK_STX_MAVLINK1 && at + 6 <= size) {
                // MAVLink 1 frames are stepped over (6 header bytes, payload, 2 checksum bytes);
                // their one-byte id can't hold 415.
                at += 6 + bytes[at + 1] + 2;
            } else {
                ++at;
            }
        }
    }
}

// Switches sending and receiving to a stream device without taking ownership of it. The former
// device is disconnected first so that its data no longer reaches the parser. Passing null
// detaches, after which send() uses the UDP socket again.
void SimulatedVehicle::attach(QIODevice* device)
{
    if (_device) {
        disconnect(_device, nullptr, this, nullptr);
    }
    _device = device;
    if (_device) {
        connect(_device, &QIODevice::readyRead, this, &SimulatedVehicle::_readDevice);
    }
}

// Returns true if the transport took all the bytes. Over UDP one call makes one datagram, so
// callers can pack several frames by joining them first.
bool SimulatedVehicle::send(const QByteArray& bytes)
{
    if (_device) {
        return _device->write(bytes) == bytes.size();
    }
    if (!_socket || _stationPort == 0) {
        return false;
    }
    return _socket->writeDatagram(bytes, _stationAddress, _stationPort) == bytes.size();
}

void SimulatedVehicle::_readDatagrams()
{
    // Drains everything that is waiting, because the socket doesn't signal again for datagrams
    // left unread.
    while (_socket->hasPendingDatagrams()) {
        // The pending size is -1 when none is available, hence the lower bound of 0. The buffer is
        // cut to the number of bytes really read afterwards.
        QByteArray datagram(static_cast<int>(qMax<qint64>(_socket->pendingDatagramSize(), 0)), '\0');
        const qint64 read = _socket->readDatagram(datagram.data(), datagram.size());
        if (read < 0) {
            break;
        }
        datagram.resize(static_cast<int>(read));
        _parse(datagram);
    }
}

void SimulatedVehicle::_readDevice()
{
    // A stream has no datagram borders, so whatever has arrived by now counts as one entry in the
    // datagram log.
    const QByteArray bytes = _device->readAll();
    if (!bytes.isEmpty()) {
        _parse(bytes);
    }
}

// Common entry for both transports. The raw bytes are logged and signalled before any parsing, so
// a test sees them even when they hold no valid message.
void SimulatedVehicle::_parse(const QByteArray& bytes)
{
    _datagrams.append(bytes);
    emit datagramReceived(bytes);
    _collectRouteAcks(bytes);

    for (const char byte : bytes) {
        mavlink_message_t message;
        mavlink_status_t  status;
        // The parse state outlives the call, so a frame split over two reads is still completed.
        // Frames with a wrong checksum give another result and go no further.
        if (mavlink_frame_char_buffer(&_parseBuffer, &_parseStatus, static_cast<uint8_t>(byte), &message, &status) == MAVLINK_FRAMING_OK) {
            _received.append(message);
            emit messageReceived(message);
            // The built-in answer comes before the responder, so a responder already sees its
            // effects, such as the mode taken from a SET_MODE.
            _answer(message);
            if (_responder) {
                _responder(message);
            }
        }
    }
}

//-----------------------------------------------------------------------------
// Answers to commands

void SimulatedVehicle::setCommandAnswer(CommandAnswer answer, uint8_t refuseResult)
{
    // Applies to commands without a rule of their own; a rule set for a single command wins over
    // it, whichever was set first.
    _defaultAnswer = AnswerRule{ answer, refuseResult };
}

void SimulatedVehicle::setCommandAnswer(int command, CommandAnswer answer, uint8_t refuseResult)
{
    _commandAnswers.insert(command, AnswerRule{ answer, refuseResult });
}

QList<mavlink_message_t> SimulatedVehicle::receivedMessages(uint32_t msgid) const
{
    QList<mavlink_message_t> messages;
    for (const mavlink_message_t& message : _received) {
        if (message.msgid == msgid) {
            messages.append(message);
        }
    }
    return messages;
}

void SimulatedVehicle::sendCommandAck(int command, uint8_t result, uint8_t targetSystem, uint8_t targetComponent,
                                      uint8_t sourceComponent)
{
    sendCommandAck(command, result, targetSystem, targetComponent, sourceComponent, 0, 0);
}

// A sourceComponent of 0 sends from the vehicle's own component. Any other value changes the
// sender id in the frame while the sequence number still comes from the vehicle's counter.
void SimulatedVehicle::sendCommandAck(int command, uint8_t result, uint8_t targetSystem, uint8_t targetComponent,
                                      uint8_t sourceComponent, uint8_t progress, int32_t resultParam2)
{
    mavlink_command_ack_t ack{};
    ack.command          = static_cast<uint16_t>(command);
    ack.result           = result;
    ack.progress         = progress;
    ack.result_param2    = resultParam2;
    ack.target_system    = targetSystem;
    ack.target_component = targetComponent;
    // The generated struct is packed in wire order, so on a little-endian host its bytes are the
    // payload as they stand.
    const QByteArray payload(reinterpret_cast<const char*>(&ack), static_cast<int>(sizeof(ack)));
    send(sourceComponent == 0 ? frame(commandAckId, payload)
                              : buildFrame(_mavlinkVersion, _sequence++, _systemId, sourceComponent, commandAckId, payload));
}

// Reacts to the three message types that change state or expect an acknowledgement. Messages
// naming another system are ignored here, although they have already been logged and signalled.
void SimulatedVehicle::_answer(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case setModeId: {
        mavlink_set_mode_t setMode;
        mavlink_msg_set_mode_decode(&message, &setMode);
        if (setMode.target_system == _systemId) {
            // Takes base_mode whole, armed bit included, and sends no acknowledgement; the station
            // sees the change in the next heartbeat.
            _baseMode   = setMode.base_mode;
            _customMode = setMode.custom_mode;
        }
        break;
    }
    case commandLongId: {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        if (command.target_system == _systemId) {
            const float params[7] = { command.param1, command.param2, command.param3, command.param4,
                                      command.param5, command.param6, command.param7 };
            _answerCommand(command.command, params, message.sysid, message.compid, command.target_component);
        }
        break;
    }
    case commandIntId: {
        mavlink_command_int_t command;
        mavlink_msg_command_int_decode(&message, &command);
        if (command.target_system == _systemId) {
            // The integer coordinates lose their low digits as floats: 473977418 becomes
            // 473977408. That does no harm here, since the command handling reads the first two
            // parameters.
            const float params[7] = { command.param1, command.param2, command.param3, command.param4,
                                      static_cast<float>(command.x), static_cast<float>(command.y), command.z };
            _answerCommand(command.command, params, message.sysid, message.compid, command.target_component);
        }
        break;
    }
    default:
        break;
    }
}

// Answers one command by its rule. Refuse, Silent and InProgressThenAccept return from the switch,
// so interval bookkeeping and follow-up messages happen for Accept alone. The target ids are those
// of the command's sender, to whom the acknowledgement is addressed.
void SimulatedVehicle::_answerCommand(int command, const float params[7], uint8_t targetSystem, uint8_t targetComponent,
                                      uint8_t commandComponent)
{
    const AnswerRule rule = _commandAnswers.value(command, _defaultAnswer);
    // A registered extra component answers under its own id. For other addressees, including 0 if
    // it isn't registered, the acknowledgement comes from the vehicle's component.
    const uint8_t source = _extraComponents.contains(commandComponent) ? commandComponent : 0;
    // Captures by value because it may run later from a timer, when the caller's params array no
    // longer exists; that is why the arm parameter is copied on its own.
    const auto accepted = [this, command, targetSystem, targetComponent, source, arm = params[0]]() {
        sendCommandAck(command, resultAccepted, targetSystem, targetComponent, source);
        if (command == cmdArmDisarm) {
            // Runs after the acknowledgement is sent, so heartbeats show the new state from then
            // on. Arming turns a base_mode of 81 into 209, and disarming turns it back into 81.
            _baseMode = arm > 0.5f ? (_baseMode | armedFlag) : (_baseMode & ~armedFlag);
        }
    };

    switch (rule.answer) {
    case CommandAnswer::Silent:
        return;
    case CommandAnswer::Refuse:
        sendCommandAck(command, rule.refuseResult, targetSystem, targetComponent, source);
        return;
    case CommandAnswer::InProgressThenAccept:
        sendCommandAck(command, resultInProgress, targetSystem, targetComponent, source);
        // The timer is bound to this object, so nothing fires after the vehicle is destroyed. An
        // arm command takes effect with this second answer, not with the first.
        QTimer::singleShot(finalAnswerDelayMs, this, accepted);
        return;
    case CommandAnswer::Accept:
        // Has to come before accepted(), which sends the acknowledgement, so that a requested
        // interval arrives ahead of it.
        _answerMessageInterval(command, params);
        accepted();
        break;
    }

    if (command == cmdRequestMessage) {
        const auto msgid = static_cast<uint32_t>(params[0]);
        // A request for an id without a stored payload has been acknowledged by now, but no
        // message follows.
        if (_requestedMessages.contains(msgid)) {
            send(frame(msgid, _requestedMessages.value(msgid)));
        }
    }
    // Checked for every accepted command, so a message request can bring both its requested
    // message and one tied to the command itself.
    if (_commandMessages.contains(command)) {
        const CommandMessage message = _commandMessages.value(command);
        if (message.delayMs <= 0) {
            send(frame(message.msgid, message.payload));
        } else {
            // The frame is built when the timer fires, so its sequence number follows on from
            // whatever was sent during the delay. The message is copied into the callback because
            // the local one is gone by then.
            QTimer::singleShot(message.delayMs, this, [this, message]() { send(frame(message.msgid, message.payload)); });
        }
    }
}

// Keeps one message per command, a later call replacing the earlier one. It goes out after the
// acknowledgement, provided the command's rule is Accept; a delay of 0 or less sends it at once.
void SimulatedVehicle::setCommandMessage(int command, uint32_t msgid, const QByteArray& payload, int delayMs)
{
    _commandMessages.insert(command, CommandMessage{ msgid, payload, delayMs });
}

void SimulatedVehicle::answerConnectRequests(uint64_t capabilities)
{
    // PROTOCOL_VERSION wire layout: version, min_version, max_version (uint16 each), two 8-byte hashes.
    QByteArray protocolVersion(22, '\0');
    const uint16_t versions[3] = { 200, 100, 200 };
    std::memcpy(protocolVersion.data(), versions, sizeof versions);

    // AUTOPILOT_VERSION wire layout: capabilities, uid (uint64), flight, middleware, os and
    // board versions (uint32), vendor and product ids (uint16), three 8-byte custom
    // versions, then the 18-byte uid2.
    QByteArray autopilotVersion(78, '\0');
    const uint64_t uid = 0x0102030405060708ULL;
    const uint32_t flightVersion = _flightVersion;
    // Remembered so that setFlightVersion() can rebuild the stored payload with the same
    // capabilities.
    _answersConnect      = true;
    _connectCapabilities = capabilities;
    std::memcpy(autopilotVersion.data(), &capabilities, 8);
    std::memcpy(autopilotVersion.data() + 8, &uid, 8);
    std::memcpy(autopilotVersion.data() + 16, &flightVersion, 4);
    for (int i = 0; i < 8; i++) {
        // Offset 36 follows from the layout: two 8-byte fields, four 4-byte versions and two
        // 2-byte ids. Three 8-byte custom versions then put uid2 at 60.
        autopilotVersion[36 + i] = static_cast<char>(i + 1);     // flight_custom_version 01..08
    }
    for (int i = 0; i < 18; i++) {
        // The last byte is 0xB1, not zero, so MAVLink 2 trimming leaves the payload at its full 78
        // bytes.
        autopilotVersion[60 + i] = static_cast<char>(0xA0 + i);  // uid2
    }

    // Both rules must be Accept, since the messages stored below are sent on that path alone.
    // Rules set earlier for these two commands are replaced.
    setCommandAnswer(519, CommandAnswer::Accept);
    setCommandAnswer(520, CommandAnswer::Accept);
    setCommandMessage(519, 300, protocolVersion);
    setCommandMessage(520, 148, autopilotVersion);
}

void SimulatedVehicle::setFlightVersion(int major, int minor, int patch)
{
    // Packs one byte per part with the low byte fixed at 255: version 1.14.3 becomes 0x010E03FF.
    // Parts above 255 keep just their low 8 bits.
    _flightVersion = (uint32_t(major & 0xFF) << 24) | (uint32_t(minor & 0xFF) << 16) | (uint32_t(patch & 0xFF) << 8) | 255u;
    if (_answersConnect) {
        // The stored payload holds a copy of the version and has to be rebuilt. This also puts
        // both command rules back to Accept, so a test that wants a refusal must set it after this
        // call.
        answerConnectRequests(_connectCapabilities);
    }
}

//-----------------------------------------------------------------------------
// Image transfer

void SimulatedVehicle::sendImage(uint8_t type, uint16_t width, uint16_t height, const QByteArray& data,
                                 uint8_t payload, uint32_t announcedSize)
{
    // Bounded below by 1 so the division can't be by zero, and above by the data field of one
    // packet.
    const int packetBytes = std::max<int>(1, std::min<int>(payload, MAVLINK_MSG_ENCAPSULATED_DATA_FIELD_DATA_LEN));
    // Rounds up so that a partly filled last packet counts. 1000 bytes at 253 per packet give 1252
    // / 253 = 4 packets, the last with 241 bytes. Empty data gives 0 packets, and just the
    // handshake is sent.
    const int packets     = (data.size() + packetBytes - 1) / packetBytes;

    mavlink_data_transmission_handshake_t handshake{};
    // A nonzero announcedSize lets a test announce a size that differs from the data really sent.
    handshake.size        = announcedSize ? announcedSize : static_cast<uint32_t>(data.size());
    handshake.width       = width;
    handshake.height      = height;
    handshake.packets     = static_cast<uint16_t>(packets);
    handshake.type        = type;
    handshake.payload     = payload;
    handshake.jpg_quality = 100;
    send(frame(MAVLINK_MSG_ID_DATA_TRANSMISSION_HANDSHAKE,
               QByteArray(reinterpret_cast<const char*>(&handshake), static_cast<int>(sizeof(handshake)))));

    for (int seq = 0; seq < packets; seq++) {
        mavlink_encapsulated_data_t packet{};
        packet.seqnr = static_cast<uint16_t>(seq);
        const QByteArray chunk = data.mid(seq * packetBytes, packetBytes);
        // The rest of a short last packet stays zero, so a receiver needs the size from the
        // handshake to know where the image ends.
        std::memcpy(packet.data, chunk.constData(), static_cast<size_t>(chunk.size()));
        send(frame(MAVLINK_MSG_ID_ENCAPSULATED_DATA,
                   QByteArray(reinterpret_cast<const char*>(&packet), static_cast<int>(sizeof(packet)))));
    }
}

void SimulatedVehicle::_answerMessageInterval(int command, const float params[7])
{
    // Every accepted command passes here; only the two interval commands carry
    // a message id (24 bits) in their first parameter, which others may leave NaN.
    if (command != cmdSetMessageInterval && command != cmdGetMessageInterval) {
        return;
    }
    // Written as a negated range so that NaN, which fails both comparisons, is turned away too.
    // The check must precede the cast, because converting a float outside the target's range is
    // undefined.
    if (!(params[0] >= 0.0f && params[0] <= 16777215.0f)) {
        return;
    }
    const auto msgid = static_cast<uint32_t>(params[0]);
    if (command == cmdSetMessageInterval) {
        // Just remembers the interval in microseconds, for example 100000 for 10 Hz, so that a
        // later query can report it; no stream is started by this.
        _messageIntervals.insert(msgid, static_cast<int32_t>(params[1]));
    } else if (command == cmdGetMessageInterval && _messageIntervals.contains(msgid)) {
        // The interval goes out before the acknowledgement, as autopilots answer.
        mavlink_message_interval_t interval {};
        interval.interval_us = _messageIntervals.value(msgid);
        interval.message_id  = static_cast<uint16_t>(msgid);
        send(frame(messageIntervalId, QByteArray(reinterpret_cast<const char*>(&interval), sizeof(interval))));
    }
}
