#include "SimulatedVehicle.h"

#include "MavlinkCodec.h"

#include <QIODevice>
#include <QUdpSocket>

#include <cstring>

namespace {

constexpr uint32_t heartbeatId          = 0;
constexpr int      heartbeatPayloadSize = 9;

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
    delete _socket;
    _socket = new QUdpSocket(this);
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

QByteArray SimulatedVehicle::frame(uint32_t msgid, const QByteArray& payload)
{
    return buildFrame(_mavlinkVersion, _sequence++, _systemId, _componentId, msgid, payload);
}

QByteArray SimulatedVehicle::buildFrame(int version, uint8_t sequence, uint8_t systemId, uint8_t componentId,
                                        uint32_t msgid, const QByteArray& payload)
{
    const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(msgid);
    const uint8_t crcExtra = entry ? entry->crc_extra : 0;

    QByteArray body = payload;
    if (version == 1) {
        // MAVLink 1 carries the base fields only.
        const int length = entry ? entry->min_msg_len : body.size();
        body.resize(length);
    } else {
        // MAVLink 2 drops trailing zeros, keeping at least one byte.
        if (entry && body.size() < entry->max_msg_len) {
            body.append(QByteArray(entry->max_msg_len - body.size(), '\0'));
        }
        while (body.size() > 1 && body.at(body.size() - 1) == '\0') {
            body.chop(1);
        }
    }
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
        frameBytes.append(static_cast<char>(msgid & 0xFF));
    } else {
        frameBytes.append(static_cast<char>(MAVLINK_STX));
        frameBytes.append(static_cast<char>(body.size()));
        frameBytes.append('\0');   // incompatibility flags
        frameBytes.append('\0');   // compatibility flags
        frameBytes.append(static_cast<char>(sequence));
        frameBytes.append(static_cast<char>(systemId));
        frameBytes.append(static_cast<char>(componentId));
        frameBytes.append(static_cast<char>(msgid & 0xFF));
        frameBytes.append(static_cast<char>((msgid >> 8) & 0xFF));
        frameBytes.append(static_cast<char>((msgid >> 16) & 0xFF));
    }
    frameBytes.append(body);

    // The checksum covers everything after the start byte, then the CRC extra.
    uint16_t crc = crc_calculate(reinterpret_cast<const uint8_t*>(frameBytes.constData()) + 1,
                                 static_cast<size_t>(frameBytes.size() - 1));
    crc_accumulate(crcExtra, &crc);
    frameBytes.append(static_cast<char>(crc & 0xFF));
    frameBytes.append(static_cast<char>(crc >> 8));
    return frameBytes;
}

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
    while (_socket->hasPendingDatagrams()) {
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
    const QByteArray bytes = _device->readAll();
    if (!bytes.isEmpty()) {
        _parse(bytes);
    }
}

void SimulatedVehicle::_parse(const QByteArray& bytes)
{
    _datagrams.append(bytes);
    emit datagramReceived(bytes);

    for (const char byte : bytes) {
        mavlink_message_t message;
        mavlink_status_t  status;
        if (mavlink_frame_char_buffer(&_parseBuffer, &_parseStatus, static_cast<uint8_t>(byte), &message, &status) == MAVLINK_FRAMING_OK) {
            _received.append(message);
            emit messageReceived(message);
            if (_responder) {
                _responder(message);
            }
        }
    }
}
