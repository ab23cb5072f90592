#pragma once

#include "MavlinkTypes.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <cstdint>

class SimulatedVehicle;

// The onboard-log side of a simulated vehicle: answers LOG_REQUEST_LIST with
// one LOG_ENTRY per stored log in the asked id range, and LOG_REQUEST_DATA
// with LOG_DATA packets of up to 90 bytes from the asked offset (a packet
// with count 0 when the offset is at or past the end of the log). Requests
// for other systems are ignored. Listens to the vehicle's messageReceived, so
// it leaves the vehicle's responder free; lives on the vehicle's thread.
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
    // Log ids are expected to be 1..n in the order added.
    void addLog(uint16_t id, uint32_t timeUtc, const QByteArray& data) { _logs.append(Log{id, timeUtc, data}); }

    // Sends LOG_DATA with this count byte instead of the real one (a faulty
    // vehicle); -1 sends the real count.
    void setForcedDataCount(int count) { _forcedCount = count; }

    int listRequests() const { return _listRequests; }
    int dataRequests() const { return _dataRequests; }

private:
    void _handle(const mavlink_message_t& message);
    void _sendList(uint16_t start, uint16_t end);
    void _sendData(uint16_t id, uint32_t offset, uint32_t count);

    SimulatedVehicle* _vehicle;
    QList<Log>        _logs;
    int               _forcedCount  = -1;
    int               _listRequests = 0;
    int               _dataRequests = 0;
};
