/*
 * Plays the log store of a simulated vehicle. Requests arriving by the vehicle's signal enter
 * _handle, which counts them and passes them to a list path or a data path. Each path either
 * answers inside the call or, when paced, leaves the work to a 1 ms timer that spends a budget
 * grown from the elapsed time, so a late tick is made up for. Both data modes build their packets
 * in _sendData, so scripted loss and the sent counters work the same in each. streamULog is a
 * separate path that pushes logger packets without being asked.
 */
#include "SimulatedLogServer.h"
#include "SimulatedVehicle.h"

#include "MavlinkCodec.h"
#include "mavlink_msg_log_data.h"
#include "mavlink_msg_log_entry.h"
#include "mavlink_msg_log_erase.h"
#include "mavlink_msg_logging_ack.h"
#include "mavlink_msg_logging_data.h"
#include "mavlink_msg_logging_data_acked.h"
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
            // The mode is read when the request arrives. The lambda holds its own copy of the
            // request, since message is only a reference, and with this as context the delayed
            // call is dropped if the server is destroyed first.
            if (_packetsPerSecond > 0) {
                QTimer::singleShot(_roundTripMs, this, [this, request]() {
                    _startRange(request.id, request.ofs, request.count);
                });
            } else {
                _sendData(request.id, request.ofs, request.count);
            }
        }
        break;
    }
    case MAVLINK_MSG_ID_LOG_ERASE: {
        mavlink_log_erase_t request;
        mavlink_msg_log_erase_decode(&message, &request);
        if (request.target_system == _vehicle->systemId()) {
            _eraseRequests++;
            // Only the logs go: claimed sizes and scripted drops stay, and apply again to a log
            // added later under the same id.
            _logs.clear();
        }
        break;
    }
    case MAVLINK_MSG_ID_LOGGING_ACK: {
        mavlink_logging_ack_t ack;
        mavlink_msg_logging_ack_decode(&message, &ack);
        if (ack.target_system == _vehicle->systemId()) {
            _loggingAcks.append(ack.sequence);
        }
        break;
    }
    default:
        break;
    }
}

void SimulatedLogServer::dropEntriesOnce(const QList<uint16_t>& ids)
{
    // Ids add up over calls. _sendList takes off one occurrence per entry, so an id listed twice
    // loses its next two entries.
    _dropEntries.append(ids);
}

void SimulatedLogServer::repeatEntriesOnce(const QList<uint16_t>& ids)
{
    _repeatEntries.append(ids);
}

void SimulatedLogServer::setListRate(int entriesPerSecond, int perDatagram)
{
    _listPerSecond   = entriesPerSecond;
    // _pumpList closes a datagram when its frame count, which starts at 1, equals this number; 0
    // would never match.
    _listPerDatagram = std::max(1, perDatagram);
}

// The made-up size lives only in _claimedSizes, which _sendList prefers to the real size. A data
// request still sees an empty log, so it gets a single packet with count 0.
void SimulatedLogServer::addEmptyLogs(uint16_t firstId, int count, uint32_t timeUtc, uint32_t firstSize)
{
    for (int i = 0; i < count; i++) {
        const auto id = static_cast<uint16_t>(firstId + i);
        _logs.append(Log{ id, timeUtc, QByteArray() });
        _claimedSizes.insert(id, firstSize + static_cast<uint32_t>(i));
    }
}

// An offset must be the exact start of a packet. For a read from 0 these are 0, 90, 180 and so on;
// 100 would match nothing and stay in the list.
void SimulatedLogServer::dropDataOnce(const QList<uint32_t>& offsets)
{
    _dropData.append(offsets);
}

// Goes round _sendData, so scripted loss, silence and the sent counters do not touch it. count is
// sent as given even if it disagrees with bytes, of which no more than the field holds are copied.
void SimulatedLogServer::sendData(uint16_t id, uint32_t offset, uint8_t count, const QByteArray& bytes)
{
    mavlink_log_data_t data{};
    data.id    = id;
    data.ofs   = offset;
    data.count = count;
    std::memcpy(data.data, bytes.constData(), std::min<size_t>(bytes.size(), sizeof(data.data)));
    _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_LOG_DATA, SimulatedVehicle::payloadOf(data)));
}

void SimulatedLogServer::sendLoggingData(uint16_t sequence, uint8_t firstMessageOffset, const QByteArray& bytes, bool acked)
{
    mavlink_logging_data_t data{};
    data.sequence             = sequence;
    data.target_system        = 255;
    data.target_component     = 190;
    data.length               = static_cast<uint8_t>(std::min<size_t>(bytes.size(), sizeof(data.data)));
    data.first_message_offset = firstMessageOffset;
    std::memcpy(data.data, bytes.constData(), data.length);
    _vehicle->send(_vehicle->frame(acked ? MAVLINK_MSG_ID_LOGGING_DATA_ACKED : MAVLINK_MSG_ID_LOGGING_DATA,
                                   SimulatedVehicle::payloadOf(data)));
}

// Works in two passes: the first lists where messages start, the second cuts the stream into
// packets and looks up the first start inside each. All packets go out within the call, without
// waiting for acknowledgements.
int SimulatedLogServer::streamULog(const QByteArray& ulog, uint16_t firstSequence, const QSet<uint16_t>& lost,
                                   bool acked, int packetBytes)
{
    // Where each message starts: after the 16-byte file header, one message
    // after the other (2-byte little-endian payload size, type, payload).
    QList<int> starts;
    for (int at = 16; at + 3 <= ulog.size();) {
        starts.append(at);
        // The casts keep bytes above 127 from turning negative. Size bytes 0x2C 0x01 give 44 + 256
        // = 300, and with the 3 header bytes the next message starts 303 further on.
        const int payload = static_cast<uint8_t>(ulog[at]) | (static_cast<uint8_t>(ulog[at + 1]) << 8);
        at += payload + 3;
    }
    int packets = 0;
    uint16_t sequence = firstSequence;
    for (int position = 0; position < ulog.size(); position += packetBytes, sequence++, packets++) {
        const int end = std::min<int>(position + packetBytes, ulog.size());
        int first = 255;
        if (position == 0) {
            first = 0;   // the file header starts the stream
        } else {
            // starts is in rising order, so the first hit is the earliest. With 249-byte packets
            // the second covers 249 to 497; a message starting at 260 gives offset 11, and if none
            // starts there first stays 255.
            for (int start : starts) {
                if (start >= position && start < end) {
                    first = start - position;
                    break;
                }
            }
        }
        // A lost packet still uses up its sequence number and counts in the result, so the
        // receiver sees a gap.
        if (!lost.contains(sequence)) {
            sendLoggingData(sequence, static_cast<uint8_t>(first), ulog.mid(position, end - position), acked);
        }
    }
    return packets;
}

void SimulatedLogServer::_sendList(uint16_t start, uint16_t end)
{
    if (_listSilent) {
        return;
    }
    if (_logs.isEmpty()) {
        // An empty store answers with one entry that counts no logs.
        mavlink_log_entry_t entry{};
        _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_LOG_ENTRY, SimulatedVehicle::payloadOf(entry)));
        return;
    }
    // The id of the log added last, whatever range was asked for; it is the highest id only if
    // logs were added in rising order.
    const auto lastId = _logs.last().id;
    for (const Log& log : _logs) {
        if (log.id < start || log.id > end) {
            continue;
        }
        // Checked before the repeat list, so a dropped entry leaves its pending repeat for the
        // next list request.
        if (_dropEntries.removeOne(log.id)) {
            continue;
        }
        mavlink_log_entry_t entry{};
        entry.time_utc     = log.timeUtc;
        entry.size         = _claimedSizes.value(log.id, static_cast<uint32_t>(log.data.size()));
        entry.id           = log.id;
        entry.num_logs     = static_cast<uint16_t>(_logs.count());
        entry.last_log_num = lastId;
        const int copies = _repeatEntries.removeOne(log.id) ? 2 : 1;
        for (int copy = 0; copy < copies; copy++) {
            _sendEntry(entry);
        }
    }
}

void SimulatedLogServer::_sendEntry(const mavlink_log_entry_t& entry)
{
    // Counts paced entries when they are queued, so the number can run ahead of what has left.
    _entriesSent++;
    if (_listPerSecond <= 0) {
        _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_LOG_ENTRY, SimulatedVehicle::payloadOf(entry)));
        return;
    }
    // Framed when sent: a list of thousands costs this thread no more per
    // tick than the entries it sends.
    _listQueue.append(entry);
    if (!_listTimer) {
        _listTimer = new QTimer(this);
        _listTimer->setTimerType(Qt::PreciseTimer);
        _listTimer->setInterval(1);
        connect(_listTimer, &QTimer::timeout, this, &SimulatedLogServer::_pumpList);
    }
    // A running timer is left alone: a second list request joins the end of the queue and shares
    // the pace instead of gaining a fresh budget.
    if (!_listTimer->isActive()) {
        _listPace.start();
        _listBudget = 1;   // the first entry goes at once
        _listTimer->start();
    }
}

void SimulatedLogServer::_pumpList()
{
    // At 500 entries a second a 1 ms tick adds 0.5, so one entry goes every second tick; a tick 10
    // ms late in coming adds 5. The fraction left over carries to the next tick.
    _listBudget += _listPace.nsecsElapsed() / 1e9 * _listPerSecond;
    _listPace.restart();
    QByteArray datagram;
    int inDatagram = 0;
    while (_listBudget >= 1 && !_listQueue.isEmpty()) {
        datagram += _vehicle->frame(MAVLINK_MSG_ID_LOG_ENTRY, SimulatedVehicle::payloadOf(_listQueue.takeFirst()));
        _listBudget -= 1;
        if (++inDatagram == _listPerDatagram) {
            _vehicle->send(datagram);
            datagram.clear();
            inDatagram = 0;
        }
    }
    // A part-filled datagram goes now rather than waiting for more entries to fill it.
    if (!datagram.isEmpty()) {
        _vehicle->send(datagram);
    }
    if (_listQueue.isEmpty()) {
        // Without the reset, leftover budget would outlive the list.
        _listBudget = 0;
        _listTimer->stop();
    }
}

void SimulatedLogServer::_sendData(uint16_t id, uint32_t offset, uint32_t count)
{
    if (_dataSilent) {
        return;
    }
    const auto log = std::find_if(_logs.cbegin(), _logs.cend(), [id](const Log& l) { return l.id == id; });
    if (log == _logs.cend()) {
        return;
    }
    const uint32_t size = static_cast<uint32_t>(log->data.size());
    // Clamps the range to the log without letting size - offset wrap below zero. With 200 bytes
    // stored, offset 150 and count 100 end at 200; offset 250 ends at 250, an empty range.
    const uint32_t end  = offset + std::min(count, size > offset ? size - offset : 0u);
    uint32_t position = offset;
    // The body runs at least once, so an empty range still yields its packet with count 0. A full
    // read of 200 bytes gives packets of 90, 90 and 20.
    do {
        mavlink_log_data_t data{};
        data.id    = id;
        data.ofs   = position;
        const uint32_t chunk = std::min<uint32_t>(end - position, MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN);
        // Only the count byte is forced; the bytes copied and the byte counters follow the real
        // chunk.
        data.count = static_cast<uint8_t>(_forcedCount >= 0 ? _forcedCount : static_cast<int>(chunk));
        if (chunk > 0) {
            std::memcpy(data.data, log->data.constData() + position, chunk);
        }
        _dataMade++;
        // _dataMade includes dropped packets, so with _dropEvery 10 the 10th and 20th made are
        // lost. A resend gets a new number and can pass.
        const bool dropped = _dropData.removeOne(position) || (_dropEvery > 0 && _dataMade % _dropEvery == 0);
        if (!dropped) {
            _vehicle->send(_vehicle->frame(MAVLINK_MSG_ID_LOG_DATA, SimulatedVehicle::payloadOf(data)));
            _dataSent++;
            _bytesSent += chunk;
            if (chunk > 0 && _offsetsSent.contains(position)) {
                _bytesSentAgain += chunk;
            }
            // Noted only once sent, so the first resend of a dropped packet does not count as sent
            // again.
            _offsetsSent.insert(position);
        }
        position += chunk;
        if (chunk == 0) {
            break;
        }
    } while (position < end);
}

void SimulatedLogServer::setStreaming(int packetsPerSecond, int roundTripMs)
{
    _packetsPerSecond = packetsPerSecond;
    _roundTripMs      = roundTripMs;
}

// Runs when a delayed request takes effect. An unknown id returns before the range is touched, so
// a range in progress goes on; a known one replaces it.
void SimulatedLogServer::_startRange(uint16_t id, uint32_t offset, uint32_t count)
{
    if (_dataSilent) {
        return;
    }
    const auto log = std::find_if(_logs.cbegin(), _logs.cend(), [id](const Log& l) { return l.id == id; });
    if (log == _logs.cend()) {
        return;
    }
    // A finished range has already set _rangeLog to -1, so only one with data left is counted.
    if (_rangeLog >= 0) {
        _rangesCut++;
    }
    const uint32_t size = static_cast<uint32_t>(log->data.size());
    if (offset >= size) {
        // Nothing to send: one packet with count 0, as the autopilot answers.
        _sendData(id, offset, 0);
        _rangeLog = -1;
        return;
    }
    _rangeLog      = static_cast<int>(log - _logs.cbegin());
    _rangePosition = offset;
    _rangeEnd      = offset + std::min(count, size - offset);
    if (!_pumpTimer) {
        _pumpTimer = new QTimer(this);
        _pumpTimer->setTimerType(Qt::PreciseTimer);
        _pumpTimer->setInterval(1);
        connect(_pumpTimer, &QTimer::timeout, this, &SimulatedLogServer::_pump);
    }
    // If the timer is still running, the new range takes over its budget, so a quick series of
    // requests cannot exceed the rate.
    if (!_pumpTimer->isActive()) {
        _pace.start();
        _budget = 1;   // the first packet goes at once
        _pumpTimer->start();
        _pump();
    }
}

void SimulatedLogServer::_pump()
{
    _budget += _pace.nsecsElapsed() / 1e9 * _packetsPerSecond;
    _pace.restart();
    // At 200 packets a second each millisecond adds 0.2, so a packet goes about every fifth tick.
    // The check against count() covers an erase in mid-range, which leaves _rangeLog pointing past
    // the emptied list.
    while (_budget >= 1 && _rangeLog >= 0 && _rangeLog < _logs.count()) {
        const Log& log = _logs.at(_rangeLog);
        const uint32_t chunk = std::min<uint32_t>(_rangeEnd - _rangePosition, MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN);
        // chunk is at most one packet's worth, so this call makes exactly one packet and costs one
        // unit of budget.
        _sendData(log.id, _rangePosition, chunk);
        _budget -= 1;
        _rangePosition += chunk;
        if (_rangePosition >= _rangeEnd) {
            _rangeLog = -1;
        }
    }
    if (_rangeLog < 0) {
        _budget = 0;
        _pumpTimer->stop();
    }
}
