#include "SimulatedLogServer.h"
#include "SimulatedVehicle.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_log_data.h"
#include "mavlink_msg_log_entry.h"
#include "mavlink_msg_log_request_data.h"
#include "mavlink_msg_log_request_list.h"

#include <algorithm>
#include <cstring>

SimulatedLogServer::SimulatedLogServer(SimulatedVehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
    connect(vehicle, &SimulatedVehicle::messageReceived, this, &SimulatedLogServer::_handle);
}

void SimulatedLogServer::_handle(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_LOG_REQUEST_LIST: {
        mavlink_log_request_list_t request;
        mavlink_msg_log_request_list_decode(&message, &request);
        if (request.target_system == _vehicle->systemId()) {
            _listRequests++;
            _sendList(request.start, request.end);
        }
        break;
    }
    case MAVLINK_MSG_ID_LOG_REQUEST_DATA: {
        mavlink_log_request_data_t request;
        mavlink_msg_log_request_data_decode(&message, &request);
        if (request.target_system == _vehicle->systemId()) {
            _dataRequests++;
            _sendData(request.id, request.ofs, request.count);
        }
        break;
    }
    default:
        break;
    }
}

void SimulatedLogServer::_sendList(uint16_t start, uint16_t end)
{
    const auto lastId = static_cast<uint16_t>(_logs.count());
    for (const Log& log : _logs) {
        if (log.id < start || log.id > end) {
            continue;
        }
        mavlink_log_entry_t entry{};
        entry.time_utc     = log.timeUtc;
        entry.size         = static_cast<uint32_t>(log.data.size());
        entry.id           = log.id;
        entry.num_logs     = static_cast<uint16_t>(_logs.count());
        entry.last_log_num = lastId;
        _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_LOG_ENTRY, SimulatedVehicle::payloadOf(entry)));
    }
}

void SimulatedLogServer::_sendData(uint16_t id, uint32_t offset, uint32_t count)
{
    const auto log = std::find_if(_logs.cbegin(), _logs.cend(), [id](const Log& l) { return l.id == id; });
    if (log == _logs.cend()) {
        return;
    }
    const uint32_t size = static_cast<uint32_t>(log->data.size());
    const uint32_t end  = offset + std::min(count, size > offset ? size - offset : 0u);
    uint32_t position = offset;
    do {
        mavlink_log_data_t data{};
        data.id    = id;
        data.ofs   = position;
        const uint32_t chunk = std::min<uint32_t>(end - position, MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN);
        data.count = static_cast<uint8_t>(_forcedCount >= 0 ? _forcedCount : static_cast<int>(chunk));
        if (chunk > 0) {
            std::memcpy(data.data, log->data.constData() + position, chunk);
        }
        _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_LOG_DATA, SimulatedVehicle::payloadOf(data)));
        position += chunk;
        if (chunk == 0) {
            break;
        }
    } while (position < end);
}
