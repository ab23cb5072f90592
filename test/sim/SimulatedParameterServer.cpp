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

namespace {

QString paramName(const char* id)
{
    char buffer[17] = {};
    std::memcpy(buffer, id, 16);
    return QString::fromLatin1(buffer);   // names are bytes on the wire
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

void SimulatedParameterServer::setInt(const QString& name, uint8_t mavType, qint64 value)
{
    Parameter parameter{name, mavType, {}};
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

int SimulatedParameterServer::setRequests(const QString& name) const
{
    return static_cast<int>(_sets.count(name));
}

void SimulatedParameterServer::setLoss(double fraction, quint32 seed)
{
    _loss = fraction;
    _random.seed(seed);
}

void SimulatedParameterServer::sendValue(int index, int indexField)
{
    if (_loss > 0.0 && _random.generateDouble() < _loss) {
        ++_valuesDropped;
        return;
    }
    ++_valuesSent;
    const Parameter& parameter = _parameters.at(index);
    // Wire order: param_value, param_count, param_index, param_id, param_type.
    QByteArray payload(25, '\0');
    std::memcpy(payload.data(), parameter.bytes, 4);
    const uint16_t count = static_cast<uint16_t>(_parameters.count());
    const uint16_t field = static_cast<uint16_t>(indexField);
    std::memcpy(payload.data() + 4, &count, 2);
    std::memcpy(payload.data() + 6, &field, 2);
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
        const int index = read.param_index >= 0 ? read.param_index : indexOf(paramName(read.param_id));
        if (read.param_index >= 0) {
            _indexReads.append(read.param_index);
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
        int index = indexOf(name);
        if (!_refused.contains(name)) {
            Parameter parameter{name, set.param_type, {}};
            std::memcpy(parameter.bytes, &set.param_value, 4);
            if (_writeFilter) {
                _writeFilter(parameter);
            }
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
