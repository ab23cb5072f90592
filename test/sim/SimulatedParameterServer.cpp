/*
 * Keeps an ordered table of named four-byte values and answers parameter messages with PARAM_VALUE
 * frames. Messages reach _handle through the vehicle's responder; a list request only starts the
 * timer, on which _streamNext sends the table in batches, while reads and sets are answered at
 * once. Replies all go through sendValue, which applies loss, counts and frames them. A
 * parameter's position in the table is its index on the wire, so a replaced value keeps its place.
 */
#include "SimulatedParameterServer.h"
#include "SimulatedVehicle.h"

#include "MavlinkCodec.h"
#include "mavlink_enums.h"
#include "mavlink_msg_param_request_list.h"
#include "mavlink_msg_param_request_read.h"
#include "mavlink_msg_param_set.h"
#include "mavlink_msg_param_value.h"

#include <QByteArray>

#include <cstring>
#include <limits>

namespace {

QString paramName(const char* id)
{
    // An id of 16 characters comes without a terminator; the 17th byte, left zero, ends the
    // string.
    char buffer[17] = {};
    std::memcpy(buffer, id, 16);
    return QString::fromLatin1(buffer);   // names are bytes on the wire
}

// The number a stored value stands for (the field read as its type's union member).
double unionToNumber(const uint8_t bytes[4], uint8_t mavType)
{
    switch (mavType) {
    case MAV_PARAM_TYPE_UINT8:  return bytes[0];
    case MAV_PARAM_TYPE_INT8:   return static_cast<int8_t>(bytes[0]);
    case MAV_PARAM_TYPE_UINT16: { uint16_t v; std::memcpy(&v, bytes, 2); return v; }
    case MAV_PARAM_TYPE_INT16:  { int16_t v;  std::memcpy(&v, bytes, 2); return v; }
    case MAV_PARAM_TYPE_UINT32: { uint32_t v; std::memcpy(&v, bytes, 4); return v; }
    case MAV_PARAM_TYPE_INT32:  { int32_t v;  std::memcpy(&v, bytes, 4); return v; }
    default:                    { float v;    std::memcpy(&v, bytes, 4); return v; }
    }
}

// The union field of a type holding number.
void numberToUnion(double number, uint8_t mavType, uint8_t bytes[4])
{
    std::memset(bytes, 0, 4);
    switch (mavType) {
    case MAV_PARAM_TYPE_UINT8:
    // Going through a signed integer keeps negative numbers defined, as a negative double cast
    // straight to an unsigned type is not: -1 becomes the byte 0xFF. Fractions are cut, so 3.7 is
    // stored as 3.
    case MAV_PARAM_TYPE_INT8:   bytes[0] = static_cast<uint8_t>(static_cast<int32_t>(number)); break;
    case MAV_PARAM_TYPE_UINT16:
    case MAV_PARAM_TYPE_INT16:  { const uint16_t v = static_cast<uint16_t>(static_cast<int32_t>(number)); std::memcpy(bytes, &v, 2); break; }
    case MAV_PARAM_TYPE_UINT32: { const uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(number)); std::memcpy(bytes, &v, 4); break; }
    case MAV_PARAM_TYPE_INT32:  { const int32_t v = static_cast<int32_t>(number); std::memcpy(bytes, &v, 4); break; }
    default:                    { const float v = static_cast<float>(number); std::memcpy(bytes, &v, 4); break; }
    }
}

} // namespace

SimulatedParameterServer::SimulatedParameterServer(SimulatedVehicle* vehicle, uint8_t componentId)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _componentId(componentId)
{
    _streamTimer.setInterval(1);
    connect(&_streamTimer, &QTimer::timeout, this, &SimulatedParameterServer::_streamNext);
    // Servers of several components of one vehicle answer side by side.
    SimulatedVehicle::Responder previous = vehicle->responder();
    // Servers built one after another form a chain: with components 1 and 2, a message reaches the
    // first server's handler, then the second's. Each checks the target component itself, so a
    // request to component 0 is handled by both.
    vehicle->setResponder([this, previous](const mavlink_message_t& message) {
        if (previous) {
            previous(message);
        }
        _handle(message);
    });
}

int SimulatedParameterServer::indexOf(const QString& name) const
{
    for (int i = 0; i < _parameters.count(); ++i) {
        if (_parameters[i].name == name) {
            return i;
        }
    }
    return -1;
}

double SimulatedParameterServer::value(const QString& name) const
{
    const int index = indexOf(name);
    if (index < 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return unionToNumber(_parameters[index].bytes, _parameters[index].mavType);
}

void SimulatedParameterServer::setInt(const QString& name, uint8_t mavType, qint64 value)
{
    Parameter parameter{name, mavType, {}};
    // Keeping the low 32 bits serves unsigned types too: 4294967295 becomes -1, whose bytes FF FF
    // FF FF unionToNumber reads as 4294967295 for a UINT32 and as 255 for a UINT8.
    const qint32 v = static_cast<qint32>(value);
    std::memcpy(parameter.bytes, &v, sizeof v);   // low bytes first (little-endian host)
    const int index = indexOf(name);
    if (index >= 0) {
        _parameters[index] = parameter;
    } else {
        _parameters.append(parameter);
    }
}

void SimulatedParameterServer::setFloat(const QString& name, float value)
{
    Parameter parameter{name, MAV_PARAM_TYPE_REAL32, {}};
    std::memcpy(parameter.bytes, &value, sizeof value);
    const int index = indexOf(name);
    if (index >= 0) {
        _parameters[index] = parameter;
    } else {
        _parameters.append(parameter);
    }
}

// Refused and lost sets count too, since _handle records the name before it looks at either.
int SimulatedParameterServer::setRequests(const QString& name) const
{
    return static_cast<int>(_sets.count(name));
}

void SimulatedParameterServer::setLoss(double fraction, quint32 seed)
{
    _loss = fraction;
    _random.seed(seed);
}

// index must lie within the table; callers check it first. indexField travels in 16 unsigned bits,
// so -1 goes out as 65535.
void SimulatedParameterServer::sendValue(int index, int indexField)
{
    // Without loss the generator is not drawn from. After the same seed, the same series of sends
    // drops the same values.
    if (_loss > 0.0 && _random.generateDouble() < _loss) {
        ++_valuesDropped;
        return;
    }
    ++_valuesSent;
    const Parameter& parameter = _parameters.at(index);
    // Wire order: param_value, param_count, param_index, param_id, param_type.
    QByteArray payload(25, '\0');
    if (_floatsOnWire) {
        // A float holds 24 significant bits, so an INT32 of 16777217 travels as 16777216.
        const float value = static_cast<float>(unionToNumber(parameter.bytes, parameter.mavType));
        std::memcpy(payload.data(), &value, 4);
    } else {
        std::memcpy(payload.data(), parameter.bytes, 4);
    }
    const uint16_t count = static_cast<uint16_t>(_parameters.count());
    const uint16_t field = static_cast<uint16_t>(indexField);
    std::memcpy(payload.data() + 4, &count, 2);
    std::memcpy(payload.data() + 6, &field, 2);
    // A 16-character name fills its field with no terminator; a shorter one is followed by the
    // zeros the payload started with.
    const QByteArray name = parameter.name.toLatin1().left(16);
    std::memcpy(payload.data() + 8, name.constData(), static_cast<size_t>(name.size()));
    payload[24] = static_cast<char>(parameter.mavType);

    // Replies come from the server's component, whatever the vehicle's frames use.
    static uint8_t sequence = 0;
    // Framed like the rest of the vehicle's traffic (MAVLink 1 or 2).
    _vehicle->send(SimulatedVehicle::buildFrame(_vehicle->mavlinkVersion(), sequence++, _vehicle->systemId(), _componentId, MAVLINK_MSG_ID_PARAM_VALUE, payload));
}

void SimulatedParameterServer::_streamNext()
{
    // Entries the filter drops do not use up the batch, but values lost inside sendValue do. With
    // a batch of 50, 120 parameters and no filter, the ticks take 50, 50 and 20 entries, and the
    // third stops the timer.
    for (int sent = 0; sent < _batch && _streamIndex < _parameters.count(); ++_streamIndex) {
        if (_listDrop && _listDrop(_streamIndex)) {
            continue;
        }
        sendValue(_streamIndex, _streamIndex);
        ++sent;
    }
    if (_streamIndex >= _parameters.count()) {
        _streamTimer.stop();
    }
}

void SimulatedParameterServer::_handle(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_PARAM_REQUEST_LIST: {
        if (!_addressed(mavlink_msg_param_request_list_get_target_component(&message))) {
            break;
        }
        ++_listRequests;
        if (!_ignoreList) {
            // A request that arrives mid-stream starts the list again from the first entry.
            _streamIndex = 0;
            _streamTimer.start();
        }
        break;
    }
    case MAVLINK_MSG_ID_PARAM_REQUEST_READ: {
        mavlink_param_request_read_t read;
        mavlink_msg_param_request_read_decode(&message, &read);
        if (!_addressed(read.target_component)) {
            break;
        }
        // A negative param_index selects the lookup by name. Only reads by index are logged and
        // pass the drop filter.
        const int index = read.param_index >= 0 ? read.param_index : indexOf(paramName(read.param_id));
        if (read.param_index >= 0) {
            if (!_clock.isValid()) {
                _clock.start();
            }
            _indexReads.append(read.param_index);
            _indexReadTimes.append(_clock.elapsed());
            if (_streamTimer.isActive()) {
                ++_indexReadsDuringList;
            }
            if (_readDrop && _readDrop(read.param_index, int(_indexReads.count(read.param_index)))) {
                break;
            }
        }
        if (index >= 0 && index < _parameters.count()) {
            sendValue(index, index);
        }
        break;
    }
    case MAVLINK_MSG_ID_PARAM_SET: {
        mavlink_param_set_t set;
        mavlink_msg_param_set_decode(&message, &set);
        if (!_addressed(set.target_component)) {
            break;
        }
        const QString name = paramName(set.param_id);
        _sets.append(name);
        if (_lostWrites.contains(name)) {
            break;
        }
        int index = indexOf(name);
        // A refused name skips the store but keeps its index, so the echo below carries the old
        // value. If the table has no such name, index stays -1 and nothing is echoed.
        if (!_refused.contains(name)) {
            Parameter parameter{name, set.param_type, {}};
            if (_floatsOnWire) {
                numberToUnion(set.param_value, set.param_type, parameter.bytes);
            } else {
                std::memcpy(parameter.bytes, &set.param_value, 4);
            }
            if (_writeFilter) {
                _writeFilter(parameter);
            }
            // Replacing in place leaves the other indices as they are. A new name goes to the end,
            // which raises the param_count of later replies; _HASH_CHECK is not added, so its
            // index stays -1 and no echo follows.
            if (index >= 0) {
                _parameters[index] = parameter;
            } else if (name != QLatin1String("_HASH_CHECK")) {
                _parameters.append(parameter);
                index = _parameters.count() - 1;
            }
        }
        if (_echoWrites && index >= 0) {
            sendValue(index, index);
        }
        break;
    }
    default:
        break;
    }
}
