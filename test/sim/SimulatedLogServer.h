#pragma once

#include "MavlinkTypes.h"
#include "mavlink_msg_log_entry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>

class SimulatedVehicle;

// The onboard-log side of a simulated vehicle: answers LOG_REQUEST_LIST with
// one LOG_ENTRY per stored log in the asked id range, LOG_REQUEST_DATA with
// LOG_DATA packets of up to 90 bytes from the asked offset (a packet with
// count 0 when the offset is at or past the end of the log), and LOG_ERASE by
// forgetting every log. Requests for other systems are ignored. Scripted loss
// drops chosen entries or data packets once, or all of them.
//
// It also streams a ULog as the vehicle's logger does over MAVLink:
// LOGGING_DATA (or LOGGING_DATA_ACKED) packets of up to 249 bytes with a
// sequence number and the offset of the first message starting in the packet
// (255: none), leaving out chosen sequence numbers.
//
// By default a list request is answered at once, one LOG_ENTRY per datagram;
// paced, the entries go out at a given rate, several to a datagram as a
// router packs them. A LOG_REQUEST_DATA is answered at once, whole, by default. Streaming, it is
// answered as ArduPilot does over a radio: the request takes effect a round
// trip later, replaces the range being sent (what is left of it is dropped),
// and the range goes out at a given rate.
//
// Listens to the vehicle's messageReceived, so it leaves the vehicle's
// responder free; lives on the vehicle's thread.
class SimulatedLogServer : public QObject
{
    Q_OBJECT

public:
    explicit SimulatedLogServer(SimulatedVehicle* vehicle);

    struct Log {
        uint16_t   id;
        uint32_t   timeUtc;
        QByteArray data;
    };
    // Ids as the autopilot counts them (ArduPilot from 1, PX4 from 0), in the order added.
    void addLog(uint16_t id, uint32_t timeUtc, const QByteArray& data) { _logs.append(Log{id, timeUtc, data}); }
    // LOG_ENTRY of id claims this size instead of the data's (a faulty vehicle).
    void setClaimedSize(uint16_t id, uint32_t size) { _claimedSizes.insert(id, size); }
    int  logCount() const { return _logs.count(); }

    // The next LOG_ENTRY of each of these ids is not sent.
    void dropEntriesOnce(const QList<uint16_t>& ids);
    // The next LOG_ENTRY of each of these ids is sent twice, the copy right
    // after it (an answer to a re-request crossing a late one).
    void repeatEntriesOnce(const QList<uint16_t>& ids);
    // Answers list requests with entriesPerSecond entries a second, up to
    // perDatagram LOG_ENTRY frames in one datagram (0 entries a second: at
    // once, one a datagram).
    void setListRate(int entriesPerSecond, int perDatagram = 16);
    // LOG_ENTRY frames sent, copies included.
    int entriesSent() const { return _entriesSent; }
    // Adds count logs with ids from firstId on; the log with id firstId + i
    // claims firstSize + i bytes and has no data behind it (a store too large
    // to hold in the test).
    void addEmptyLogs(uint16_t firstId, int count, uint32_t timeUtc, uint32_t firstSize);
    // No LOG_ENTRY at all (a vehicle that does not answer the list).
    void setListSilent(bool silent) { _listSilent = silent; }
    // The next LOG_DATA at each of these offsets is not sent.
    void dropDataOnce(const QList<uint32_t>& offsets);
    // Every n-th LOG_DATA is not sent (0: none), as a lossy radio would.
    void setDropEvery(int n) { _dropEvery = n; }
    // No LOG_DATA at all.
    void setDataSilent(bool silent) { _dataSilent = silent; }
    // Streams ranges at packetsPerSecond, each request taking effect
    // roundTripMs after it arrived (0 packets per second: answers at once).
    void setStreaming(int packetsPerSecond, int roundTripMs);
    // Log bytes sent more than once.
    qint64 bytesSentAgain() const { return _bytesSentAgain; }
    // Streaming: ranges a request replaced before they were sent whole.
    int rangesCut() const { return _rangesCut; }
    // Sends one LOG_DATA as given (offsets and counts the station did not ask for).
    void sendData(uint16_t id, uint32_t offset, uint8_t count, const QByteArray& bytes);

    // Sends LOG_DATA with this count byte instead of the real one (a faulty
    // vehicle); -1 sends the real count.
    void setForcedDataCount(int count) { _forcedCount = count; }

    int listRequests() const  { return _listRequests; }
    int dataRequests() const  { return _dataRequests; }
    int eraseRequests() const { return _eraseRequests; }
    int dataSent() const      { return _dataSent; }
    // Log bytes in the LOG_DATA packets sent in answer to requests.
    qint64 bytesSent() const  { return _bytesSent; }

    // Streams ulog from sequence firstSequence on in packets of up to
    // packetBytes, leaving out the packets whose sequence is in lost; acked
    // sends LOGGING_DATA_ACKED. Messages are found from the 16-byte header on
    // by their 3-byte headers. Returns the number of packets made (sent or lost).
    int streamULog(const QByteArray& ulog, uint16_t firstSequence = 0, const QSet<uint16_t>& lost = {},
                   bool acked = false, int packetBytes = 249);
    // One LOGGING_DATA (or _ACKED) packet as given.
    void sendLoggingData(uint16_t sequence, uint8_t firstMessageOffset, const QByteArray& bytes, bool acked = false);
    // The station's LOGGING_ACK sequence numbers, in order.
    QList<uint16_t> loggingAcks() const { return _loggingAcks; }

private:
    void _handle(const mavlink_message_t& message);
    void _sendList(uint16_t start, uint16_t end);
    void _sendData(uint16_t id, uint32_t offset, uint32_t count);
    void _startRange(uint16_t id, uint32_t offset, uint32_t count);
    void _pump();
    void _pumpList();
    void _sendEntry(const mavlink_log_entry_t& entry);

    SimulatedVehicle* _vehicle;
    QList<Log>        _logs;
    QHash<uint16_t, uint32_t> _claimedSizes;
    QList<uint16_t>   _dropEntries;
    QList<uint16_t>   _repeatEntries;
    // Paced list answers: the frames still to send and their pace.
    QList<mavlink_log_entry_t> _listQueue;
    QTimer*           _listTimer        = nullptr;
    QElapsedTimer     _listPace;
    double            _listBudget       = 0;
    int               _listPerSecond    = 0;
    int               _listPerDatagram  = 1;
    int               _entriesSent      = 0;
    QList<uint32_t>   _dropData;
    QList<uint16_t>   _loggingAcks;
    bool              _listSilent    = false;
    bool              _dataSilent    = false;
    int               _dropEvery     = 0;
    int               _forcedCount   = -1;
    int               _listRequests  = 0;
    int               _dataRequests  = 0;
    int               _eraseRequests = 0;
    int               _dataSent      = 0;
    int               _dataMade      = 0;
    qint64            _bytesSent     = 0;
    qint64            _bytesSentAgain = 0;
    int               _rangesCut      = 0;
    QSet<uint32_t>    _offsetsSent;
    // Streaming: the range being sent and its pace.
    int               _packetsPerSecond = 0;
    int               _roundTripMs      = 0;
    QTimer*           _pumpTimer        = nullptr;
    QElapsedTimer     _pace;
    double            _budget           = 0;
    int               _rangeLog         = -1;   // index in _logs; -1: none
    uint32_t          _rangePosition    = 0;
    uint32_t          _rangeEnd         = 0;
};
